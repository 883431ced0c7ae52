#include "scramble/cryptdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "widgets/messagebox.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {

// The width of 番号を表示 in dialog units: its box and its five characters.
constexpr int kShowNumberWidth = 54;

// The caption of the dialog's validation messages: the application title.
const QString kAppTitle = QStringLiteral("Windows アプリケーション Quelfin");

enum class NumberCheck { kOk, kNotANumber, kOutOfRange };

// An unsigned decimal number, blanks around it allowed, 0 to 9999.
NumberCheck parseNumber(const QString& text, std::uint32_t* value) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) {
        return NumberCheck::kNotANumber;
    }
    std::uint32_t n = 0;
    bool tooLarge = false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return NumberCheck::kNotANumber;
        }
        n = n * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
        if (n > 9999) {
            tooLarge = true;
            n = 10000;  // stays above the range without overflowing
        }
    }
    if (tooLarge) {
        return NumberCheck::kOutOfRange;
    }
    *value = n;
    return NumberCheck::kOk;
}

}  // namespace

std::size_t sjisByteLength(const QString& text) {
    std::size_t bytes = 0;
    for (char32_t c : text.toUcs4()) {
        const bool single = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
        bytes += single ? 1 : 2;
    }
    return bytes;
}

CCryptDlg::CCryptDlg(QWidget* parent)
    : QuelfinDialog(parent, kGothicFamily, 10, ID_FILE_CRYPT), m_nNumber(0), m_nMode(-1) {
    setWindowTitle(QStringLiteral("ﾌｧｲﾙの暗号化･復元"));
    // The template is 152 by 68; 番号を表示 stands on the number's row right of the template's
    // controls (right of OK), and the dialog is that much wider.
    setDialogSize(152 + kShowNumberWidth + 4, 68);

    number_ = addLineEdit(QStringLiteral("IDC_CRYPT_NUMBER"), 71, 20, 24, 12);
    number_->setEchoMode(QLineEdit::Password);
    QCheckBox* show = addCheckBox(QStringLiteral("IDC_CRYPT_SHOW_NUMBER"),
                                  QStringLiteral("番号を表示"), 152, 21, kShowNumberWidth, 10);
    connect(show, &QCheckBox::toggled, this, [this](bool shown) {
        number_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });

    mode_ = addRadioGroup(QStringLiteral("radiogroupMode"));
    addRadioButton(mode_, QStringLiteral("IDC_CRYPT_ENCRYPT"), QStringLiteral("暗号化"), 7, 49, 35,
                   10);
    addRadioButton(mode_, QStringLiteral("IDC_CRYPT_RESTORE"), QStringLiteral("復  元"), 50, 49, 33,
                   10);
    addGroupBox(QStringLiteral("groupMode"), QStringLiteral("変換ﾓｰﾄﾞ"), 3, 36, 98, 29);

    QPushButton* ok = addPushButton(QStringLiteral("IDOK"), QStringLiteral("OK"), 105, 20, 43, 16);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 105, 47, 43, 16);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CCryptDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCryptDlg::reject);

    addLabel(QStringLiteral("labelFile"), QStringLiteral("変換ﾌｧｲﾙ:"), 6, 6, 39, 8);
    // Upper-case style is left out: Linux paths tell the cases apart, so the path is shown as is.
    file_ = addLineEdit(QStringLiteral("IDC_CRYPT_FILE"), 49, 5, 101, 12);
    file_->setReadOnly(true);
    file_->setFocusPolicy(Qt::ClickFocus);
    addLabel(QStringLiteral("labelNumber"), QStringLiteral("0～9999の数字:"), 6, 22, 59, 8);
}

bool CCryptDlg::exchangeData(bool save) {
    if (!save) {
        number_->setText(QString::number(m_nNumber));
        file_->setText(m_strFileName);
        file_->setCursorPosition(0);
        setRadioIndex(mode_, m_nMode);
        number_->setFocus();
        return true;
    }
    std::uint32_t number = 0;
    switch (parseNumber(number_->text(), &number)) {
        case NumberCheck::kNotANumber:
            refuse(number_, QStringLiteral("符号なしの整数を入力してください。"));
            return false;
        case NumberCheck::kOutOfRange:
            refuse(number_, QStringLiteral("0 から 9999 までの整数を入力してください。"));
            return false;
        case NumberCheck::kOk:
            break;
    }
    const QString path = file_->text();
    if (sjisByteLength(path) > kMaxPathBytes) {
        refuse(file_, QStringLiteral("変換ファイルのパスは 80 バイト以内でなければなりません"
                                     "（全角文字は 2 バイトに数えます）。"));
        return false;
    }
    m_nNumber = number;
    m_strFileName = path;
    m_nMode = radioIndex(mode_);
    return true;
}

void CCryptDlg::refuse(QLineEdit* field, const QString& message) {
    std::unique_ptr<QMessageBox> box(makeMessageBox(this, kAppTitle, message, QMessageBox::Ok));
    box->setIcon(QMessageBox::Warning);
    box->exec();
    field->setFocus();
    field->selectAll();
}

void CCryptDlg::keyPressEvent(QKeyEvent* event) {
    // Enter presses the push button that has the focus, else OK, as the platform's dialogs do
    // when no button is the default one; OK validates the fields first.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button == nullptr) {
            button = findChild<QPushButton*>(QStringLiteral("IDOK"));
        }
        if (button != nullptr) {
            button->click();
        }
        return;
    }
    QuelfinDialog::keyPressEvent(event);
}

}  // namespace quelfin
