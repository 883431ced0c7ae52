/*
 * Builds a dialog of one radio group from the table row whose OptionsDialog value it is given, so
 * that a subclass only has to supply the field. The constructor passes the row's dialog units to
 * the base class helpers, and the order in which it creates the controls is the tab order. The
 * base calls exchangeData() before the dialog is shown and again on OK, which moves the checked
 * index between group_ and field().
 */
#include "widgets/choicedlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <array>
#include <cstddef>

#include "workspace/commandids.h"

namespace quelfin {

namespace {

// A control's text, its id name and its place in dialog units.
struct Control {
    const char* name;
    const char* text;
    int x, y, w, h;
};

struct ChoiceLayout {
    OptionsDialog which;
    const char* family;
    int pointSize;
    int helpCommand;
    const char* title;
    int width, height;  // the client area
    bool buttonsFirst;  // in tab order the push buttons come before the group
    const char* group;  // the radio group's name
    // How many entries of radios are filled: 2 for Case and Kana, 5 for TabWidth. Unfilled entries
    // hold null names, so a loop must stop at this count.
    std::size_t radioCount;
    std::array<Control, 5> radios;
    Control box;  // the group box framing the radio buttons
    Control ok, cancel;
};

// clang-format off
constexpr ChoiceLayout kLayouts[] = {
    {OptionsDialog::Case, kMinchoFamily, 12, ID_CONV_CASE, "英字の大文字・小文字変換", 185, 43,
     false, "radiogroup113", 2,
     {{{"radio113", "Ａ／A", 15, 20, 33, 10},
       {"radio114", "ａ／a", 75, 20, 33, 10}}},
     {"groupCase", "英字は大文字・小文字で統一", 6, 5, 119, 30},
     {"IDOK", "実行", 129, 6, 50, 14}, {"IDCANCEL", "ｷｬﾝｾﾙ", 129, 23, 50, 14}},
    {OptionsDialog::Kana, kGothicFamily, 10, ID_CONV_KANA, "全角カタカナ←→ひらがな", 172, 58,
     true, "radiogroup145", 2,
     {{{"radio145", "カタカナ→ひらがな", 15, 15, 83, 10},
       {"radio146", "ひらがな→カタカナ", 15, 30, 83, 10}}},
     {"groupMode", "変換モード", 5, 5, 100, 45},
     {"IDOK", "OK", 115, 15, 50, 14}, {"IDCANCEL", "ｷｬﾝｾﾙ", 115, 32, 50, 14}},
    {OptionsDialog::TabWidth, kMinchoFamily, 12, ID_VIEW_TAB_WIDTH, "タブの桁数設定", 137, 93,
     false, "radiogroupTab", 5,
     {{{"IDC_TAB_2", "×２", 26, 19, 35, 10},
       {"IDC_TAB_4", "×４", 26, 31, 35, 10},
       {"IDC_TAB_6", "×６", 26, 43, 35, 10},
       {"IDC_TAB_8", "×８", 26, 55, 35, 10},
       {"IDC_TAB_10", "×１０", 26, 67, 35, 10}}},
     {"groupTab", "タブ桁数", 10, 9, 60, 76},
     {"IDOK", "OK", 80, 10, 50, 14}, {"IDCANCEL", "ｷｬﾝｾﾙ", 80, 27, 50, 14}},
};
// clang-format on

const ChoiceLayout& layoutOf(OptionsDialog which) {
    for (const ChoiceLayout& layout : kLayouts) {
        if (layout.which == which) {
            return layout;
        }
    }
    // A value without a row of its own gets the first row, the Case layout.
    return kLayouts[0];
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CChoiceDlg::CChoiceDlg(QWidget* parent, OptionsDialog which)
    : QuelfinDialog(parent, layoutOf(which).family, layoutOf(which).pointSize,
                    layoutOf(which).helpCommand) {
    const ChoiceLayout& l = layoutOf(which);
    setWindowTitle(text(l.title));
    setDialogSize(l.width, l.height);
    auto addButton = [&](const Control& c) {
        return addPushButton(text(c.name), text(c.text), c.x, c.y, c.w, c.h);
    };
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    // Kana creates its push buttons here, the other two after the group box. Exactly one of the
    // two branches runs, so both pointers are set before they are used below.
    if (l.buttonsFirst) {
        ok = addButton(l.ok);
        cancel = addButton(l.cancel);
    }
    group_ = addRadioGroup(text(l.group));
    for (std::size_t r = 0; r < l.radioCount; ++r) {
        const Control& c = l.radios[r];
        addRadioButton(group_, text(c.name), text(c.text), c.x, c.y, c.w, c.h);
    }
    addGroupBox(text(l.box.name), text(l.box.text), l.box.x, l.box.y, l.box.w, l.box.h);
    if (!l.buttonsFirst) {
        ok = addButton(l.ok);
        cancel = addButton(l.cancel);
    }
    ok->setDefault(true);
    // accept() is virtual and stores the field before closing; reject() closes without the
    // exchange, so Cancel leaves the field as it was.
    connect(ok, &QPushButton::clicked, this, &CChoiceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CChoiceDlg::reject);
}

// For TabWidth a field of 3 checks ×８, and choosing ×２ stores 0. Nothing is validated, so OK is
// never refused.
bool CChoiceDlg::exchangeData(bool save) {
    if (save) {
        field() = radioIndex(group_);
    } else {
        setRadioIndex(group_, field());
    }
    return true;
}

}  // namespace quelfin
