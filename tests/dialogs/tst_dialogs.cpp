// The options dialogs, the tab width dialog, the About box and the message boxes: layout in
// dialog units, fonts, texts, default buttons, tab order and the exchange of radio indexes.

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/aboutdlg.h"
#include "convert/casedlg.h"
#include "convert/kanadlg.h"
#include "convert/symboldlg.h"
#include "convert/widthdlg.h"
#include "dialogtestutil.h"
#include "view/tabwidthdlg.h"
#include "widgets/messagebox.h"
#include "workspace/commandids.h"

using namespace dialogtest;
using quelfin::QuelfinDialog;

namespace {

// The kind is the key that ties the helpers together: templateOf() takes the same words, and
// setFields() and fields() then find the concrete class again by cast. An unknown word gives null,
// and templates() and exchange() use the result without testing it, so a new kind needs its branch
// here before it appears in kKinds or in a row.
std::unique_ptr<QuelfinDialog> makeDialog(const QString& kind) {
    if (kind == "width")
        return std::make_unique<quelfin::CWidthDlg>();
    if (kind == "symbol")
        return std::make_unique<quelfin::CSymbolDlg>();
    if (kind == "case")
        return std::make_unique<quelfin::CCaseDlg>();
    if (kind == "kana")
        return std::make_unique<quelfin::CKanaDlg>();
    if (kind == "tab")
        return std::make_unique<quelfin::CTabWidthDlg>();
    if (kind == "about")
        return std::make_unique<quelfin::CAboutDlg>();
    return nullptr;
}

// Writes through the concrete class, because the dialogs keep their indexes in members of
// different names and shapes. The About box matches no branch and is left as it is.
void setFields(QuelfinDialog& dialog, const QList<int>& values) {
    if (auto* d = dynamic_cast<quelfin::CWidthDlg*>(&dialog)) {
        // std::copy has no bound of its own: the list must hold no more values than the array,
        // five for the width dialog. exchange() compares the sizes before it calls this.
        std::copy(values.begin(), values.end(), d->m_nFields.begin());
    } else if (auto* d = dynamic_cast<quelfin::CSymbolDlg*>(&dialog)) {
        std::copy(values.begin(), values.end(), d->m_nFields.begin());
    } else if (auto* d = dynamic_cast<quelfin::CCaseDlg*>(&dialog)) {
        d->m_nField = values.at(0);
    } else if (auto* d = dynamic_cast<quelfin::CKanaDlg*>(&dialog)) {
        d->m_nField = values.at(0);
    } else if (auto* d = dynamic_cast<quelfin::CTabWidthDlg*>(&dialog)) {
        d->m_nTabIndex = values.at(0);
    }
}

// Brings one index or a whole array into the same list form, so that a single QCOMPARE serves
// every kind. The list is in field order, and empty for the About box, which has no fields.
QList<int> fields(QuelfinDialog& dialog) {
    if (auto* d = dynamic_cast<quelfin::CWidthDlg*>(&dialog)) {
        return QList<int>(d->m_nFields.begin(), d->m_nFields.end());
    }
    if (auto* d = dynamic_cast<quelfin::CSymbolDlg*>(&dialog)) {
        return QList<int>(d->m_nFields.begin(), d->m_nFields.end());
    }
    if (auto* d = dynamic_cast<quelfin::CCaseDlg*>(&dialog))
        return {d->m_nField};
    if (auto* d = dynamic_cast<quelfin::CKanaDlg*>(&dialog))
        return {d->m_nField};
    if (auto* d = dynamic_cast<quelfin::CTabWidthDlg*>(&dialog))
        return {d->m_nTabIndex};
    return {};
}

// What a dialog is expected to look like, written down apart from the dialogs so that templates()
// can compare the two.
struct Template {
    const char* title;
    const char* family;
    int pointSize;
    // The size of the dialog in dialog units, like the positions in controls; checkLayout() gets
    // both together with the dialog.
    int w, h;
    // Each entry is object name, text, x, y, width and height, with x and y counted from the
    // dialog's corner, not from the group box around the control.
    std::vector<Control> controls;
    // Object names in the order expected of tabChain(). Group boxes and samples are left out, as
    // they are no stops of the Tab key.
    QStringList tabOrder;
    const char* defaultButton;
    int helpCommand;
};

// The symbol groups: caption, box position, radio ids.
struct SymbolGroup {
    const char* caption;
    int x, y;
    // In the order of the choices 無変換, 全角, 半角, so the place of an id here is the index stored for
    // the group.
    const char* ids[3];
};
// The row number is also the place of the group's index in CSymbolDlg's fields: a click on
// radio145, second in the fourth row, is expected as a 1 in fields[3]. The ids don't run on from
// choice to choice, so they are listed, not computed.
const SymbolGroup kSymbolGroups[7] = {
    {"、，．。", 5, 5, {"radio137", "radio138", "radio139"}},
    {"’”‘", 115, 5, {"radio140", "radio141", "radio142"}},
    {"：；・", 5, 35, {"radio119", "radio143", "radio144"}},
    {"＜＞（）｛｝［］「」", 115, 35, {"radio124", "radio145", "radio146"}},
    {"＋－＊／＝", 5, 65, {"radio120", "radio147", "radio148"}},
    {"！＃＄％＆￥＾？＠｜￣＿", 115, 65, {"radio121", "radio149", "radio150"}},
    {"ー", 5, 95, {"radio122", "radio151", "radio152"}},
};
// Runs parallel to kSymbolGroups: templateOf() takes both with the same g, so a row moved in one
// must move in the other.
const char* const kGroupNames[7] = {"group1", "group2", "group3", "group4",
                                    "group5", "group6", "group7"};

// The About box has no test of its own but is the last return, so any word not matched above gets
// its template. A kind known to makeDialog() but not here would be compared with the About box.
Template templateOf(const QString& kind) {
    // The first row has no 全角, and its column at x 66 stays empty so that 半角 stands at 98 in each
    // row. The indexes therefore differ: 1 is 半角 (radio114) in the first row, but 全角 (radio120) in
    // the second.
    if (kind == "width") {
        return {"文字の変換",
                "BIZ UDMincho",
                12,
                207,
                148,
                {
                    {"group118", "ひらがな→半角カタカナ", 5, 0, 195, 25},
                    {"sample117", "あ", 12, 10, 12, 10},
                    {"radio113", "無変換", 26, 10, 38, 10},
                    {"radio114", "半角", 98, 10, 28, 10},
                    {"radio115", "半角濁音なし", 130, 10, 64, 10},
                    {"group124", "カタカナ", 5, 30, 195, 25},
                    {"sample119", "ア", 12, 40, 12, 10},
                    {"radio116", "無変換", 26, 40, 38, 10},
                    {"radio120", "全角", 66, 40, 28, 10},
                    {"radio121", "半角", 98, 40, 28, 10},
                    {"radio122", "半角濁音なし", 130, 40, 64, 10},
                    {"group130", "アルファベット", 5, 60, 130, 25},
                    {"sample125", "Ａ", 12, 70, 12, 10},
                    {"radio123", "無変換", 26, 70, 38, 10},
                    {"radio126", "全角", 66, 70, 28, 10},
                    {"radio127", "半角", 98, 70, 28, 10},
                    {"group136", "数字", 5, 90, 130, 25},
                    {"sample132", "１", 12, 100, 12, 10},
                    {"radio128", "無変換", 26, 100, 38, 10},
                    {"radio133", "全角", 66, 100, 28, 10},
                    {"radio134", "半角", 98, 100, 28, 10},
                    {"group141", "その他", 5, 120, 130, 25},
                    {"sample137", "＄", 12, 130, 12, 10},
                    {"radio135", "無変換", 26, 130, 38, 10},
                    {"radio138", "全角", 66, 130, 28, 10},
                    {"radio139", "半角", 98, 130, 28, 10},
                    {"IDOK", "実行", 140, 115, 60, 14},
                    {"IDCANCEL", "ｷｬﾝｾﾙ", 140, 132, 60, 14},
                },
                {"radio113", "radio114", "radio115", "radio116", "radio120", "radio121", "radio122",
                 "radio123", "radio126", "radio127", "radio128", "radio133", "radio134", "radio135",
                 "radio138", "radio139", "IDOK", "IDCANCEL"},
                "IDOK",
                quelfin::ID_CONV_WIDTH};
    }
    // Seven boxes of the same make, so the controls and the tab order, empty at first, are filled
    // by the loops below from kSymbolGroups.
    if (kind == "symbol") {
        Template t{"半角記号変換", "BIZ UDMincho",         12, 227, 128, {}, {},
                   "IDOK",         quelfin::ID_CONV_SYMBOL};
        const char* const texts[3] = {"無変換", "全角", "半角"};
        // Offsets from the box's left edge, and widths, of the three choices. For a box at x 115
        // the radios stand at 122, 160 and 190; the last ends at 218, two units inside the box's
        // right edge at 220.
        const int dx[3] = {7, 45, 75}, w[3] = {34, 28, 28};
        for (int g = 0; g < 7; ++g) {
            const SymbolGroup& s = kSymbolGroups[g];
            t.controls.push_back({kGroupNames[g], s.caption, s.x, s.y, 105, 25});
            for (int b = 0; b < 3; ++b) {
                t.controls.push_back({s.ids[b], texts[b], s.x + dx[b], s.y + 10, w[b], 10});
                // Added in the same pass as the control, which makes the tab order run through a
                // group's three choices before the next group. The two buttons follow after the
                // loops.
                t.tabOrder << s.ids[b];
            }
        }
        t.controls.push_back({"IDOK", "実行", 170, 95, 50, 14});
        t.controls.push_back({"IDCANCEL", "ｷｬﾝｾﾙ", 170, 112, 50, 14});
        t.tabOrder << "IDOK"
                   << "IDCANCEL";
        return t;
    }
    if (kind == "case") {
        return {"英字の大文字・小文字変換",
                "BIZ UDMincho",
                12,
                185,
                43,
                {
                    {"groupCase", "英字は大文字・小文字で統一", 6, 5, 119, 30},
                    {"radio113", "Ａ／A", 15, 20, 33, 10},
                    {"radio114", "ａ／a", 75, 20, 33, 10},
                    {"IDOK", "実行", 129, 6, 50, 14},
                    {"IDCANCEL", "ｷｬﾝｾﾙ", 129, 23, 50, 14},
                },
                {"radio113", "radio114", "IDOK", "IDCANCEL"},
                "IDOK",
                quelfin::ID_CONV_CASE};
    }
    // The one template whose tab order starts at OK instead of the first radio, although the
    // radios come first in the list of controls; kanaOpensWithFocusOnOk() checks what follows from
    // it.
    if (kind == "kana") {
        return {"全角カタカナ←→ひらがな",
                "BIZ UDGothic",
                10,
                172,
                58,
                {
                    {"groupMode", "変換モード", 5, 5, 100, 45},
                    {"radio145", "カタカナ→ひらがな", 15, 15, 83, 10},
                    {"radio146", "ひらがな→カタカナ", 15, 30, 83, 10},
                    {"IDOK", "OK", 115, 15, 50, 14},
                    {"IDCANCEL", "ｷｬﾝｾﾙ", 115, 32, 50, 14},
                },
                {"IDOK", "IDCANCEL", "radio145", "radio146"},
                "IDOK",
                quelfin::ID_CONV_KANA};
    }
    // The stored value is the place in this list, not the number of columns: index 3 is ×８, as (3
    // + 1) * 2 = 8.
    if (kind == "tab") {
        return {
            "タブの桁数設定",
            "BIZ UDMincho",
            12,
            137,
            93,
            {
                {"IDC_TAB_2", "×２", 26, 19, 35, 10},
                {"IDC_TAB_4", "×４", 26, 31, 35, 10},
                {"IDC_TAB_6", "×６", 26, 43, 35, 10},
                {"IDC_TAB_8", "×８", 26, 55, 35, 10},
                {"IDC_TAB_10", "×１０", 26, 67, 35, 10},
                {"groupTab", "タブ桁数", 10, 9, 60, 76},
                {"IDOK", "OK", 80, 10, 50, 14},
                {"IDCANCEL", "ｷｬﾝｾﾙ", 80, 27, 50, 14},
            },
            {"IDC_TAB_2", "IDC_TAB_4", "IDC_TAB_6", "IDC_TAB_8", "IDC_TAB_10", "IDOK", "IDCANCEL"},
            "IDOK",
            quelfin::ID_VIEW_TAB_WIDTH};
    }
    // The icon and the separator have no text, so their entries hold an empty string; OK is the
    // only stop of the Tab key.
    return {"Quelfin for Windows95 のﾊﾞｰｼﾞｮﾝ情報",
            "BIZ UDGothic",
            12,
            210,
            76,
            {
                {"IDR_MAINFRAME", "", 10, 10, 16, 16},
                {"labelVersion", "Quelfin  Ver.2.1", 40, 10, 160, 8},
                {"labelCopyright", "著作権 © 2026 Quelfin 開発者一同", 40, 22, 160, 8},
                {"separator", "", 10, 36, 190, 1},
                {"labelContact", "MIT ライセンス・使い方はヘルプ (F1) で", 40, 42, 160, 8},
                {"IDOK", "OK", 160, 56, 40, 14},
            },
            {"IDOK"},
            "IDOK",
            quelfin::ID_APP_ABOUT};
}

// Gives templates() its rows and groupCaptionsStayWholeInsideTheirBoxes() its loop. A word added
// here needs a branch in both makeDialog() and templateOf().
const QStringList kKinds = {"width", "symbol", "case", "kana", "tab", "about"};

}  // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase() once before the
// others, and runs a test once for each row of the slot with the same name and "_data". The tests
// build their own dialogs; what they share is the installed translator and the static help
// handler, which f1AsksForTheDialogsHelp() clears again.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void templates_data();
    void templates();
    void exchange_data();
    void exchange();
    void radioGroupsAreSeparate();
    void tabEntersGroupsAtTheCheckedButton();
    void kanaOpensWithFocusOnOk();
    void reopenedDialogShowsTheNewFields();
    void conversionScalesXAndYApart();
    void f1AsksForTheDialogsHelp();
    void aboutShowsTheIcon();
    void groupCaptionsStayWholeInsideTheirBoxes();
    void messageBoxKeys_data();
    void messageBoxKeys();

private:
    // A member, not a local of initTestCase(), because installTranslator() keeps only the pointer:
    // the translator has to live as long as it is in use.
    QTranslator translator_;
};

// A failure here, such as a missing translation file, stops the whole run, since Qt Test skips the
// other tests when initTestCase() fails.
void DialogsTest::initTestCase() {
    // Qt's own texts in Japanese, as the program loads them at start.
    QVERIFY(translator_.load(QStringLiteral("qtbase_ja"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&translator_);
}

void DialogsTest::templates_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : kKinds) {
        QTest::newRow(qPrintable(kind)) << kind;
    }
}

// Geometry, texts, title, font, default button and tab order of each template.
void DialogsTest::templates() {
    QFETCH(QString, kind);
    std::unique_ptr<QuelfinDialog> dialog = makeDialog(kind);
    const Template t = templateOf(kind);

    QCOMPARE(dialog->windowTitle(), QString::fromUtf8(t.title));
    // QFontInfo tells the font really found, while dialog->font() would repeat the name asked for.
    // If the family isn't installed and Qt falls back to another, this line fails instead of the
    // layout check with puzzling numbers.
    QCOMPARE(QFontInfo(dialog->font()).family(), QString::fromLatin1(t.family));
    QCOMPARE(dialog->font().pointSize(), t.pointSize);
    // A widget can have a font of its own despite its parent's, so the button is asked too.
    QCOMPARE(QFontInfo(dialog->findChild<QPushButton*>("IDOK")->font()).family(),
             QString::fromLatin1(t.family));
    QCOMPARE(dialog->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(dialog->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(dialog->helpCommand(), t.helpCommand);

    checkLayout(*dialog, t.controls, t.w, t.h);
    // A failed check inside a helper returns from the helper alone. Without this test the function
    // would go on after a wrong layout and add errors that only follow from it.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(tabChain(*dialog), t.tabOrder);
    // Compares each button, so it fails both when the expected default isn't one and when a second
    // button, such as Cancel, is.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QCOMPARE(button->isDefault(), button->objectName() == t.defaultButton);
    }
}

// In each row, stored is put into the fields before opening, wantChecked is read before any click,
// then clicks and at last button are pressed. wantChecked names the radios in group order and
// skips groups without a choice, so it can be shorter than stored.
void DialogsTest::exchange_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QStringList>("wantChecked");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("wantResult");
    QTest::addColumn<QList<int>>("want");

    const QStringList none;
    const int ok = QDialog::Accepted, cancel = QDialog::Rejected;
    // Index by index: 0 is radio113, 3 the fourth choice radio122, 2 radio127, 1 radio133 and 2
    // radio139.
    QTest::newRow("width: stored values shown, OK keeps them")
        << "width" << QList<int>{0, 3, 2, 1, 2}
        << QStringList{"radio113", "radio122", "radio127", "radio133", "radio139"} << none << "IDOK"
        << ok << QList<int>{0, 3, 2, 1, 2};
    // The first group has three choices, so 3 is already one too far; in the second, with four, 4
    // is. OK writes what the radios show, not what was stored, which turns 3, 4, 7 and -5 all into
    // -1.
    QTest::newRow("width: -1 and out of range show nothing, OK stores -1")
        << "width" << QList<int>{3, 4, -1, 7, -5} << none << none << "IDOK" << ok
        << QList<int>{-1, -1, -1, -1, -1};
    // The first group starts without a choice and gets one by the click. radio121 is third after
    // radio116 and radio120, hence 2; radio126 is second after radio123, hence 1.
    QTest::newRow("width: choices stored on OK")
        << "width" << QList<int>{-1, 0, 0, 0, 0}
        << QStringList{"radio116", "radio123", "radio128", "radio135"}
        << QStringList{"radio115", "radio121", "radio126", "radio134", "radio138"} << "IDOK" << ok
        << QList<int>{2, 2, 1, 2, 1};
    // The third group goes from no choice to radio123 on the screen, yet its -1 must still be
    // there after Cancel.
    QTest::newRow("width: Cancel stores nothing")
        << "width" << QList<int>{1, 2, -1, 0, 0}
        << QStringList{"radio114", "radio121", "radio128", "radio135"}
        << QStringList{"radio113", "radio123"} << "IDCANCEL" << cancel
        << QList<int>{1, 2, -1, 0, 0};

    QTest::newRow("symbol: stored values shown, OK keeps them")
        << "symbol" << QList<int>{0, 1, 2, 0, 1, 2, 0}
        << QStringList{"radio137", "radio141", "radio144", "radio124",
                       "radio147", "radio150", "radio122"}
        << none << "IDOK" << ok << QList<int>{0, 1, 2, 0, 1, 2, 0};
    // The bad values sit in the first two groups and the last, so the good ones between them also
    // show that an empty group doesn't shift the indexes of its neighbours.
    QTest::newRow("symbol: out of range shows nothing, OK stores -1")
        << "symbol" << QList<int>{3, -1, 0, 0, 0, 0, 9}
        << QStringList{"radio119", "radio124", "radio120", "radio121"} << none << "IDOK" << ok
        << QList<int>{-1, -1, 0, 0, 0, 0, -1};
    // Three groups are clicked and four left alone: radio139 is third in group 0, radio145 second
    // in group 3 and radio152 third in group 6, which gives 2, 1 and 2 at those places and 0
    // elsewhere.
    QTest::newRow("symbol: choices stored on OK")
        << "symbol" << QList<int>{0, 0, 0, 0, 0, 0, 0}
        << QStringList{"radio137", "radio140", "radio119", "radio124",
                       "radio120", "radio121", "radio122"}
        << QStringList{"radio139", "radio145", "radio152"} << "IDOK" << ok
        << QList<int>{2, 0, 0, 1, 0, 0, 2};
    QTest::newRow("symbol: Cancel stores nothing")
        << "symbol" << QList<int>{2, 2, 2, 2, 2, 2, 2}
        << QStringList{"radio139", "radio142", "radio144", "radio146",
                       "radio148", "radio150", "radio152"}
        << QStringList{"radio137"} << "IDCANCEL" << cancel << QList<int>{2, 2, 2, 2, 2, 2, 2};

    QTest::newRow("case: 0") << "case" << QList<int>{0} << QStringList{"radio113"} << none << "IDOK"
                             << ok << QList<int>{0};
    QTest::newRow("case: 1") << "case" << QList<int>{1} << QStringList{"radio114"} << none << "IDOK"
                             << ok << QList<int>{1};
    QTest::newRow("case: 2 shows nothing, OK stores -1")
        << "case" << QList<int>{2} << none << none << "IDOK" << ok << QList<int>{-1};
    QTest::newRow("case: choice from none")
        << "case" << QList<int>{-1} << none << QStringList{"radio114"} << "IDOK" << ok
        << QList<int>{1};
    QTest::newRow("case: Cancel") << "case" << QList<int>{0} << QStringList{"radio113"}
                                  << QStringList{"radio114"} << "IDCANCEL" << cancel
                                  << QList<int>{0};

    QTest::newRow("kana: 1") << "kana" << QList<int>{1} << QStringList{"radio146"} << none << "IDOK"
                             << ok << QList<int>{1};
    QTest::newRow("kana: -1 shows nothing, OK stores -1")
        << "kana" << QList<int>{-1} << none << none << "IDOK" << ok << QList<int>{-1};
    QTest::newRow("kana: choice") << "kana" << QList<int>{1} << QStringList{"radio146"}
                                  << QStringList{"radio145"} << "IDOK" << ok << QList<int>{0};
    // The 7 matches no radio, but Cancel must leave even such a value untouched, where OK would
    // replace it by -1.
    QTest::newRow("kana: Cancel") << "kana" << QList<int>{7} << none << QStringList{"radio145"}
                                  << "IDCANCEL" << cancel << QList<int>{7};

    QTest::newRow("tab: 3 is ×８") << "tab" << QList<int>{3} << QStringList{"IDC_TAB_8"} << none
                                   << "IDOK" << ok << QList<int>{3};
    QTest::newRow("tab: 5 shows nothing, OK stores -1")
        << "tab" << QList<int>{5} << none << none << "IDOK" << ok << QList<int>{-1};
    // ×１０ is the fifth and last choice, so this is the highest index the tab dialog can store.
    QTest::newRow("tab: choice from none")
        << "tab" << QList<int>{-1} << none << QStringList{"IDC_TAB_10"} << "IDOK" << ok
        << QList<int>{4};
    QTest::newRow("tab: Cancel") << "tab" << QList<int>{0} << QStringList{"IDC_TAB_2"}
                                 << QStringList{"IDC_TAB_6"} << "IDCANCEL" << cancel
                                 << QList<int>{0};
}

// The fields fill the radio groups when the dialog opens and are stored back only on OK.
void DialogsTest::exchange() {
    QFETCH(QString, kind);
    QFETCH(QList<int>, stored);
    QFETCH(QStringList, wantChecked);
    QFETCH(QStringList, clicks);
    QFETCH(QString, button);
    QFETCH(int, wantResult);
    QFETCH(QList<int>, want);

    std::unique_ptr<QuelfinDialog> dialog = makeDialog(kind);
    // Besides the starting values this checks the length: if a row has more or fewer values than
    // the dialog has fields, the lists differ and the test ends before setFields() copies
    // anything.
    QCOMPARE(fields(*dialog), QList<int>(stored.size(), -1));  // as constructed
    setFields(*dialog, stored);
    QStringList checkedOnOpen;
    // The lambda works on the open dialog. The checked radios have to be read before the first
    // click changes them, and the closing button has to come last. The results are compared after
    // the run, because a failing QCOMPARE in the lambda would leave just the lambda.
    const int result = runDialog(*dialog, [&] {
        checkedOnOpen = checkedRadios(*dialog);
        for (const QString& name : clicks) {
            click(*dialog, qPrintable(name));
        }
        click(*dialog, qPrintable(button));
    });
    QCOMPARE(checkedOnOpen, wantChecked);
    QCOMPARE(result, wantResult);
    QCOMPARE(fields(*dialog), want);
}

// Each row is a group of its own: a choice in one row leaves the others checked.
void DialogsTest::radioGroupsAreSeparate() {
    quelfin::CWidthDlg dialog;
    // Each row starts with a choice, so that a lost one would be noticed: if the radios formed one
    // exclusive set, the click on radio127 would clear the other rows and OK would store -1 for
    // them.
    dialog.m_nFields = {0, 0, 0, 0, 0};
    runDialog(dialog, [&] {
        QTest::mouseClick(dialog.findChild<QRadioButton*>("radio127"), Qt::LeftButton);
        // The key goes to the dialog itself, not to a button, so the dialog is accepted by way of
        // its default button.
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_nFields, (std::array<int, 5>{0, 0, 2, 0, 0}));
}

// Tab goes from group to group, entering each at its checked button (the first when none is).
void DialogsTest::tabEntersGroupsAtTheCheckedButton() {
    quelfin::CWidthDlg dialog;
    // One group of each sort: 0 enters at radio113, 1 at radio120, -1 at the group's first,
    // radio123, 2 at radio134 and 0 at radio135. Seven steps give eight names, the start included,
    // and the last shows that the walk comes round again.
    dialog.m_nFields = {0, 1, -1, 2, 0};
    QStringList walk;
    runDialog(dialog, [&] {
        walk = focusWalk(dialog, 7);
        dialog.reject();
    });
    QCOMPARE(walk, (QStringList{"radio113", "radio120", "radio123", "radio134", "radio135", "IDOK",
                                "IDCANCEL", "radio113"}));
}

void DialogsTest::kanaOpensWithFocusOnOk() {
    quelfin::CKanaDlg dialog;
    // The second choice, so that the walk has to reach radio146; with 0 the checked radio would
    // also be the first, and the two rules for entering a group couldn't be told apart.
    dialog.m_nField = 1;
    QStringList walk;
    runDialog(dialog, [&] {
        walk = focusWalk(dialog, 3);
        dialog.reject();
    });
    QCOMPARE(walk, (QStringList{"IDOK", "IDCANCEL", "radio146", "IDOK"}));
}

// A dialog opened again after a choice shows the fields it is given then, none for -1.
void DialogsTest::reopenedDialogShowsTheNewFields() {
    // The same object is run twice on purpose, as its radios keep their state between the runs. Qt
    // doesn't let setChecked(false) clear the checked button of an exclusive group, so showing -1
    // after ×４ takes more than that; a mark left over would be stored as 1 by the second OK.
    quelfin::CTabWidthDlg dialog;
    dialog.m_nTabIndex = 1;
    runDialog(dialog, [&] { click(dialog, "IDOK"); });
    QStringList checked;
    dialog.m_nTabIndex = -1;
    runDialog(dialog, [&] {
        checked = checkedRadios(dialog);
        click(dialog, "IDOK");
    });
    QVERIFY(checked.isEmpty());
    QCOMPARE(dialog.m_nTabIndex, -1);
}

// The dialog fonts have letters half as wide as high, so x and y scale alike there; a
// proportional font tells them apart.
void DialogsTest::conversionScalesXAndYApart() {
    for (int pointSize : {9, 10, 12, 15}) {
        const QFont font(QStringLiteral("BIZ UDPGothic"), pointSize);
        // With a substitute font of even proportions the test would prove nothing, so the family
        // is made sure of first.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("BIZ UDPGothic"));
        const QRect want = expectedPixels(font, 3, 5, 101, 37);
        // Guards the test itself: it asks that width / 101 and height / 37 differ, multiplied
        // crosswise to stay in whole numbers. A plain doubling to 202 by 74 would give 7474 on
        // both sides and fail, since swapped x and y scales would then go unseen.
        QVERIFY(want.width() * 37 != want.height() * 101);
        QCOMPARE(quelfin::dialogUnitsToPixels(QRect(3, 5, 101, 37), font), want);
    }
}

void DialogsTest::f1AsksForTheDialogsHelp() {
    QList<int> asked;
    // The handler is static, shared by all dialogs, and holds a reference to the local list.
    QuelfinDialog::setHelpHandler([&](int command) { asked << command; });
    quelfin::CSymbolDlg dialog;
    runDialog(dialog, [&] {
        // Sent to a radio button, not to the dialog, as the focus is normally on a child when the
        // user presses F1; the key has to find its way up.
        QTest::keyClick(dialog.findChild<QRadioButton*>("radio137"), Qt::Key_F1);
        dialog.reject();
    });
    // Cleared before the comparison, which returns at once on failure and would leave a handler
    // pointing to a list that is gone. The comparison with a list of one also fails if F1 asks
    // twice.
    QuelfinDialog::setHelpHandler(nullptr);
    QCOMPARE(asked, QList<int>{quelfin::ID_CONV_SYMBOL});
}

void DialogsTest::aboutShowsTheIcon() {
    quelfin::CAboutDlg dialog;
    auto* icon = dialog.findChild<QLabel*>("IDR_MAINFRAME");
    QVERIFY2(QFile::exists(QStringLiteral(":/quelfin.svg")), "the icon is among the resources");
    QVERIFY(!icon->pixmap().isNull());
    // Compared in device-independent pixels: on a screen with ratio 2 a label 32 wide holds a
    // pixmap of 64, which still counts as 32 here.
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), icon->size());
}

namespace {

// The columns of a group box's caption that hold its ink, from its first to its last: pixels
// darker than the gray, away from the frame's lines (its top line runs through the caption's
// middle, its sides are two pixels wide).
std::pair<int, int> captionInk(QGroupBox& box) {
    const QImage picture = box.grab().toImage();
    const QFontMetrics metrics(box.font());
    // The frame's top line is taken to lie on this row and the next, and both are skipped over the
    // full width: with a height of 16, rows 8 and 9. Otherwise the line would count as ink from
    // edge to edge.
    const int line = metrics.height() / 2;
    // Starting values for "no ink": the first dark pixel replaces both. If none is found, last
    // stays -1, which the caller tests for.
    int first = picture.width();
    int last = -1;
    for (int y = 0; y < metrics.height(); ++y) {
        for (int x = 2; x < picture.width() - 2; ++x) {
            // The threshold lies between the black text and the gray ground of 192, so the paler
            // pixels at the edges of smoothed letters don't count.
            if (y != line && y != line + 1 && qGray(picture.pixel(x, y)) < 160) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

}  // namespace

// Every caption is drawn whole (as in a box wide enough) and no nearer the box's right edge than
// its left one; the longest, the symbol dialog's 「！＃＄％＆￥＾？＠｜￣＿」, hardly fits.
void DialogsTest::groupCaptionsStayWholeInsideTheirBoxes() {
    for (const QString& kind : kKinds) {
        std::unique_ptr<QuelfinDialog> dialog = makeDialog(kind);
        // Shown without exec(), so the loop runs on at once; the dialog goes away with its
        // unique_ptr at the end of the round.
        dialog->show();
        for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
            if (box->title().isEmpty()) {
                continue;
            }
            const auto [first, last] = captionInk(*box);
            const QString where = kind + u' ' + box->title();
            // Must come before the distances are compared, as they mean nothing without ink. The
            // next check allows one pixel: in a box 100 wide with ink from 8 to 92, 7 columns are
            // free on the right and 8 - 1 = 7 are asked for; ink up to 93 would fail.
            QVERIFY2(last >= 0, qPrintable(where));
            // At least as far from the right edge as from the left one.
            QVERIFY2(box->width() - 1 - last >= first - 1,
                     qPrintable(where + QStringLiteral(": ink from %1 to %2 of %3")
                                            .arg(first)
                                            .arg(last)
                                            .arg(box->width())));
            // The same box with 200 pixels more serves as the measure: a caption that was cut or
            // shortened would now have wider ink. The spans are compared, not the columns, so a
            // caption may move with the width.
            box->resize(box->width() + 200, box->height());
            const auto [wideFirst, wideLast] = captionInk(*box);
            QVERIFY2(last - first == wideLast - wideFirst, qPrintable(where));
        }
    }
}

void DialogsTest::messageBoxKeys_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("want");
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("Yes/No, Return") << yesNo << int(Qt::Key_Return) << int(QMessageBox::Yes);
    // No Cancel button is there to take Escape, so Qt falls back on the one button with the "no"
    // role.
    QTest::newRow("Yes/No, Escape") << yesNo << int(Qt::Key_Escape) << int(QMessageBox::No);
    QTest::newRow("OK, Return") << int(QMessageBox::Ok) << int(Qt::Key_Return)
                                << int(QMessageBox::Ok);
    // A box with a single button gives that button for Escape too, so the caller can't tell the
    // two keys apart.
    QTest::newRow("OK, Escape") << int(QMessageBox::Ok) << int(Qt::Key_Escape)
                                << int(QMessageBox::Ok);
}

void DialogsTest::messageBoxKeys() {
    QFETCH(int, buttons);
    QFETCH(int, key);
    QFETCH(int, want);
    // The box has no parent that would delete it, so the unique_ptr takes it over.
    std::unique_ptr<QMessageBox> box(quelfin::makeMessageBox(
        nullptr, QStringLiteral("ファイル暗号化"), QStringLiteral("ﾌｧｲﾙを暗号化・復元します"),
        QMessageBox::StandardButtons(buttons)));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->windowTitle(), QStringLiteral("ファイル暗号化"));
    QCOMPARE(box->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(box->palette().color(QPalette::WindowText), QColor(Qt::black));
    // exec() blocks until the box closes, so the key press is queued first and runs once the box's
    // own event loop has started. Naming the box as context drops the call if the box is gone by
    // then.
    QTimer::singleShot(0, box.get(), [&] { QTest::keyClick(box.get(), Qt::Key(key)); });
    QCOMPARE(box->exec(), want);
}

// Makes a full QApplication, which widgets need, before the test object. The moc file is included
// below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
