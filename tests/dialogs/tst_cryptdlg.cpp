// The scrambling dialog: template, the masked number with its show box, validation of the
// number and of the path length, Return without a default button.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialogtestutil.h"
#include "scramble/cryptdlg.h"
#include "workspace/commandids.h"

using namespace dialogtest;
using quelfin::CCryptDlg;

namespace {

// Looks the field up by its object name, which the dialog has to keep for these tests to work.
QLineEdit* numberField(CCryptDlg& d) {
    return d.findChild<QLineEdit*>("IDC_CRYPT_NUMBER");
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name. Each test builds its own dialog, so no stored number or
// mode passes from one to the next.
class CryptDlgTest : public QObject {
    Q_OBJECT

private slots:
    void constructorDefaults();
    void layout();
    void opensWithFieldsShownAndNumberMasked();
    void showNumberBox();
    void number_data();
    void number();
    void pathLength_data();
    void pathLength();
    void sjisByteLength_data();
    void sjisByteLength();
    void modeOutOfRangeStoresMinusOne();
    void cancelStoresNothing();
    void enterConfirmsAfterValidation();
};

// A mode of -1 means that no mode is chosen, which keeps it apart from mode 0, the encrypt button.
void CryptDlgTest::constructorDefaults() {
    CCryptDlg dialog;
    QCOMPARE(dialog.m_nNumber, 0u);
    QVERIFY(dialog.m_strFileName.isEmpty());
    QCOMPARE(dialog.m_nMode, -1);
}

void CryptDlgTest::layout() {
    CCryptDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ﾌｧｲﾙの暗号化･復元"));
    // QFontInfo reports the font that was really matched, not the one asked for, so this fails on
    // a machine where the family is missing. The pixel sizes below depend on that font.
    QCOMPARE(QFontInfo(dialog.font()).family(), QStringLiteral("BIZ UDGothic"));
    QCOMPARE(dialog.font().pointSize(), 10);
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(dialog.helpCommand(), int(quelfin::ID_FILE_CRYPT));
    // The template is 152 by 68; 番号を表示 on the number's row right of OK makes it wider.
    checkLayout(dialog,
                {
                    {"IDC_CRYPT_NUMBER", "", 71, 20, 24, 12},
                    {"IDC_CRYPT_ENCRYPT", "暗号化", 7, 49, 35, 10},
                    {"IDC_CRYPT_RESTORE", "復  元", 50, 49, 33, 10},
                    {"groupMode", "変換ﾓｰﾄﾞ", 3, 36, 98, 29},
                    {"IDOK", "OK", 105, 20, 43, 16},
                    {"IDCANCEL", "ｷｬﾝｾﾙ", 105, 47, 43, 16},
                    {"labelFile", "変換ﾌｧｲﾙ:", 6, 6, 39, 8},
                    {"IDC_CRYPT_FILE", "", 49, 5, 101, 12},
                    {"labelNumber", "0～9999の数字:", 6, 22, 59, 8},
                    {"IDC_CRYPT_SHOW_NUMBER", "番号を表示", 152, 21, 54, 10},
                },
                210, 68);
    // The fixed width from the table could cut the label short, so the size hint is compared with
    // it.
    auto* show = dialog.findChild<QCheckBox*>("IDC_CRYPT_SHOW_NUMBER");
    QVERIFY(show->sizeHint().width() <= show->width());  // its text whole
    // Both radio buttons are listed because tabChain names each of them, although Tab stops at one
    // button of a group. The path field is missing: Tab skips it.
    QCOMPARE(tabChain(dialog),
             (QStringList{"IDC_CRYPT_NUMBER", "IDC_CRYPT_SHOW_NUMBER", "IDC_CRYPT_ENCRYPT",
                          "IDC_CRYPT_RESTORE", "IDOK", "IDCANCEL"}));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them. Both flags have to be off for the handling of Enter that the last test checks.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    auto* file = dialog.findChild<QLineEdit*>("IDC_CRYPT_FILE");
    QVERIFY(file->isReadOnly());
}

void CryptDlgTest::opensWithFieldsShownAndNumberMasked() {
    CCryptDlg dialog;
    dialog.m_strFileName = QStringLiteral("/home/taro/Memo.TXT");
    dialog.m_nMode = 0;
    // The script only collects values, and the checks follow after the run. A failing QCOMPARE
    // inside the lambda would leave just the lambda, before the click on OK, and the dialog would
    // stay open.
    QString number, path;
    QStringList checked;
    QWidget* focus = nullptr;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    runDialog(dialog, [&] {
        number = numberField(dialog)->text();
        echo = numberField(dialog)->echoMode();
        path = dialog.findChild<QLineEdit*>("IDC_CRYPT_FILE")->text();
        checked = checkedRadios(dialog);
        focus = dialog.focusWidget();
        click(dialog, "IDOK");
    });
    // The field shows the stored number, so an untouched dialog starts with 0, and OK accepts that
    // as valid.
    QCOMPARE(number, QStringLiteral("0"));
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(path, QStringLiteral("/home/taro/Memo.TXT"));  // as is, case kept
    QCOMPARE(checked, QStringList{"IDC_CRYPT_ENCRYPT"});
    QCOMPARE(focus, numberField(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_nNumber, 0u);
    QCOMPARE(dialog.m_nMode, 0);
}

void CryptDlgTest::showNumberBox() {
    CCryptDlg dialog;
    auto* show = dialog.findChild<QCheckBox*>("IDC_CRYPT_SHOW_NUMBER");
    QVERIFY(!show->isChecked());
    QCOMPARE(numberField(dialog)->echoMode(), QLineEdit::Password);
    // The box acts at once and both ways, without the dialog being run.
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(numberField(dialog)->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(numberField(dialog)->echoMode(), QLineEdit::Password);
}

// Rows with two kinds of refusal. Text that is no plain run of digits gets the first message, and
// a number above 9999 gets the second. The last column is empty for accepted rows, where no box
// may appear.
void CryptDlgTest::number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("want");
    QTest::addColumn<QString>("message");
    const QString notNumber = QStringLiteral("符号なしの整数を入力してください。");
    const QString range = QStringLiteral("0 から 9999 までの整数を入力してください。");
    QTest::newRow("empty") << "" << false << 0u << notNumber;
    QTest::newRow("minus one") << "-1" << false << 0u << notNumber;
    QTest::newRow("plus sign") << "+5" << false << 0u << notNumber;
    QTest::newRow("letters") << "abc" << false << 0u << notNumber;
    QTest::newRow("digits then a letter") << "12a" << false << 0u << notNumber;
    // Full-width digits are digits to Unicode, but the field takes ASCII ones only.
    QTest::newRow("full-width digits") << "１２" << false << 0u << notNumber;
    QTest::newRow("10000") << "10000" << false << 0u << range;
    // A value too large for 32 bits must still count as out of range; it must neither wrap round
    // to a small number nor be reported as no number.
    QTest::newRow("beyond 32 bits") << "99999999999999999999" << false << 0u << range;
    QTest::newRow("0") << "0" << true << 0u << "";
    QTest::newRow("9999") << "9999" << true << 9999u << "";
    // Leading zeros do not mean octal: 0042 is 42, not 34.
    QTest::newRow("leading zeros") << "0042" << true << 42u << "";
    QTest::newRow("blanks around") << " 17 " << true << 17u << "";
}

// A refused number leaves the dialog open with the field selected; Cancel then ends it.
void CryptDlgTest::number() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(uint, want);
    QFETCH(QString, message);

    CCryptDlg dialog;
    dialog.m_strFileName = QStringLiteral("/tmp/a.txt");
    dialog.m_nMode = 1;
    bool openAfterOk = false;
    QString selected;
    QWidget* focus = nullptr;
    // It has to exist before the dialog runs. A refusal opens a modal box inside the click on OK,
    // and that click returns only when the box has been answered.
    MessageBoxHand hand;
    const int result = runDialog(dialog, [&] {
        numberField(dialog)->setText(text);
        click(dialog, "IDOK");
        // Still visible after OK means that the input was refused.
        openAfterOk = dialog.isVisible();
        selected = numberField(dialog)->selectedText();
        focus = dialog.focusWidget();
        // A refused dialog is still running, so Cancel ends it and exec() can return.
        if (openAfterOk) {
            click(dialog, "IDCANCEL");
        }
    });
    QCOMPARE(openAfterOk, !accepted);
    QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // For refused rows the expected value is 0, the constructor's default, which shows that
    // nothing was stored.
    QCOMPARE(dialog.m_nNumber, want);
    if (accepted) {
        QVERIFY(hand.texts.isEmpty());
        QCOMPARE(dialog.m_nMode, 1);
    } else {
        QCOMPARE(hand.texts, QStringList{message});
        QCOMPARE(hand.captions, QStringList{QStringLiteral("Windows アプリケーション Quelfin")});
        QCOMPARE(focus, numberField(dialog));
        // The entire text is selected, so that typing replaces it at once. In the empty row both
        // sides are empty.
        QCOMPARE(selected, text);
    }
}

// The limit is 80 bytes in Shift_JIS, not 80 characters. The first row has 5 bytes for "/tmp/", 74
// for 37 kanji and 1 for the letter, which makes 80; one more letter is refused. Half-width
// katakana take one byte, so 79 of them after the slash still fit, while 41 kanji make 82 bytes
// and do not.
void CryptDlgTest::pathLength_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    const QString kanji37 = QString(37, QChar(u'漢'));
    QTest::newRow("80 bytes, kanji count 2") << "/tmp/" + kanji37 + "a" << true;
    QTest::newRow("81 bytes, kanji count 2") << "/tmp/" + kanji37 + "ab" << false;
    QTest::newRow("80 half-width katakana bytes") << "/" + QString(79, QChar(u'ｱ')) << true;
    QTest::newRow("81 ASCII bytes") << "/" + QString(80, QLatin1Char('x')) << false;
    QTest::newRow("41 kanji, 82 bytes in 41 characters") << QString(41, QChar(u'字')) << false;
}

void CryptDlgTest::pathLength() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);

    CCryptDlg dialog;
    dialog.m_strFileName = path;
    dialog.m_nMode = 0;
    bool openAfterOk = false;
    QWidget* focus = nullptr;
    MessageBoxHand hand;
    const int result = runDialog(dialog, [&] {
        // A valid number, so that the path is the only thing left to refuse.
        numberField(dialog)->setText(QStringLiteral("1234"));
        click(dialog, "IDOK");
        openAfterOk = dialog.isVisible();
        focus = dialog.focusWidget();
        if (openAfterOk) {
            click(dialog, "IDCANCEL");
        }
    });
    QCOMPARE(openAfterOk, !accepted);
    QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The count is checked first, since reading the first text of an empty list below would be out
    // of bounds.
    QCOMPARE(hand.texts.size(), accepted ? 0 : 1);
    if (accepted) {
        QCOMPARE(dialog.m_nNumber, 1234u);
        QCOMPARE(dialog.m_strFileName, path);
    } else {
        QVERIFY(hand.texts.at(0).contains(QStringLiteral("80 バイト")));
        // The path field gets the focus although it is read-only and not in the Tab order.
        QCOMPARE(focus, dialog.findChild<QLineEdit*>("IDC_CRYPT_FILE"));
        QCOMPARE(dialog.m_nNumber, 0u);  // nothing stored from a refused OK
    }
}

// Half-width katakana, U+FF61 to U+FF9F, count one byte, and their neighbours U+FF60 and U+FFA0
// count two. The last row has two characters but three UTF-16 units, because the emoji is a
// surrogate pair, and the total is 4 rather than 6.
void CryptDlgTest::sjisByteLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("want");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("ASCII") << "/tmp/a b" << 8;
    QTest::newRow("kanji and kana") << "漢字かな" << 8;
    QTest::newRow("half-width katakana ends") << QStringLiteral("\uFF61\uFF9F") << 2;
    QTest::newRow("just outside the half-width range") << QStringLiteral("\uFF60\uFFA0") << 4;
    QTest::newRow("full-width letters") << "ＡＢ" << 4;
    QTest::newRow("outside the code page") << QStringLiteral("é😀") << 4;
}

void CryptDlgTest::sjisByteLength() {
    QFETCH(QString, text);
    QFETCH(int, want);
    // QCOMPARE needs the same type on both sides, hence the cast of the int column.
    QCOMPARE(quelfin::sjisByteLength(text), std::size_t(want));
}

// Neither radio button matches mode 2, so none is checked. OK is accepted all the same and writes
// -1, which replaces the value that was passed in.
void CryptDlgTest::modeOutOfRangeStoresMinusOne() {
    CCryptDlg dialog;
    dialog.m_strFileName = QStringLiteral("/tmp/a");
    dialog.m_nMode = 2;
    QStringList checked;
    runDialog(dialog, [&] {
        checked = checkedRadios(dialog);
        click(dialog, "IDOK");
    });
    QVERIFY(checked.isEmpty());
    QCOMPARE(dialog.m_nMode, -1);
}

void CryptDlgTest::cancelStoresNothing() {
    CCryptDlg dialog;
    dialog.m_strFileName = QStringLiteral("/tmp/a");
    dialog.m_nMode = 0;
    const int result = runDialog(dialog, [&] {
        // Both the number and the mode are changed before Cancel, so that the checks below would
        // notice either one being stored.
        numberField(dialog)->setText(QStringLiteral("77"));
        click(dialog, "IDC_CRYPT_RESTORE");
        click(dialog, "IDCANCEL");
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(dialog.m_nNumber, 0u);
    QCOMPARE(dialog.m_nMode, 0);
}

// No push button is the default: Enter presses a focused push button, and anywhere else
// confirms as OK does, validation first.
void CryptDlgTest::enterConfirmsAfterValidation() {
    // One key press with the control that receives it, the result expected from the run and the
    // number of boxes opened on the way.
    struct Case {
        const char* name;
        const char* number;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focus;  // the control that has the focus, nullptr for the number field
        int want;
        int boxes;  // validation boxes on the way
    };
    // The focused control decides: on Cancel the key rejects, while on a radio button or in the
    // number field it confirms. In the last row 12345 is refused with one box, and the rejection
    // comes from the Cancel that the script clicks afterwards.
    const Case cases[] = {
        {"Return in the number field", "12", Qt::Key_Return, Qt::NoModifier, nullptr,
         QDialog::Accepted, 0},
        {"Enter of the keypad", "12", Qt::Key_Enter, Qt::KeypadModifier, nullptr, QDialog::Accepted,
         0},
        {"Return on a mode button", "12", Qt::Key_Return, Qt::NoModifier, "IDC_CRYPT_RESTORE",
         QDialog::Accepted, 0},
        {"Return on the focused Cancel", "12", Qt::Key_Return, Qt::NoModifier, "IDCANCEL",
         QDialog::Rejected, 0},
        {"a number out of range is refused first", "12345", Qt::Key_Return, Qt::NoModifier, nullptr,
         QDialog::Rejected, 1},
    };
    for (const Case& c : cases) {
        CCryptDlg dialog;
        dialog.m_strFileName = QStringLiteral("/tmp/a");
        dialog.m_nMode = 0;
        MessageBoxHand hand;
        bool openAfterKey = false;
        const int result = runDialog(dialog, [&] {
            numberField(dialog)->setText(QString::fromLatin1(c.number));
            QWidget* target = c.focus != nullptr
                                  ? dialog.findChild<QWidget*>(QString::fromLatin1(c.focus))
                                  : static_cast<QWidget*>(numberField(dialog));
            // The focus is set before the key is sent, because the dialog's answer to Enter
            // depends on which control has it.
            target->setFocus();
            QTest::keyClick(target, c.key, c.modifiers);
            openAfterKey = dialog.isVisible();
            // Only a refused number leaves the dialog open here; in the other rows the key itself
            // has ended it.
            if (openAfterKey) {
                click(dialog, "IDCANCEL");
            }
        });
        // The checks carry the name of the case, because the plain loop gives Qt Test no row name
        // to print.
        QVERIFY2(result == c.want, c.name);
        QVERIFY2(hand.texts.size() == c.boxes, c.name);
        QVERIFY2(openAfterKey == (c.boxes > 0), c.name);
        if (c.want == QDialog::Accepted) {
            QCOMPARE(dialog.m_nNumber, 12u);
        }
    }
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CryptDlgTest)
#include "tst_cryptdlg.moc"
