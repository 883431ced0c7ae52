/*
 * Lays out seven boxes of three radio buttons from two tables and carries the choices between the
 * buttons and m_nFields. kGroups gives a box its place and button ids, kSlots the places inside
 * it, and the constructor combines the two. One index runs through kGroups, groups_ and m_nFields,
 * so reordering the table changes which field a box sets.
 */
#include "convert/symboldlg.h"

#include <QButtonGroup>
#include <QPushButton>

#include "workspace/commandids.h"

namespace quelfin {

namespace {

struct Group {
    const char* caption;
    int x, y;
    std::array<int, 3> buttonIds;  // 無変換, 全角, 半角
};

const std::array<Group, 7> kGroups = {{
    {"、，．。", 5, 5, {137, 138, 139}},
    {"’”‘", 115, 5, {140, 141, 142}},
    {"：；・", 5, 35, {119, 143, 144}},
    {"＜＞（）｛｝［］「」", 115, 35, {124, 145, 146}},
    {"＋－＊／＝", 5, 65, {120, 147, 148}},
    {"！＃＄％＆￥＾？＠｜￣＿", 115, 65, {121, 149, 150}},
    {"ー", 5, 95, {122, 151, 152}},
}};

// The buttons inside a group box of 105 by 25: offset from the box and width, in dialog units.
struct Slot {
    const char* text;
    int dx, w;
};
// In the same order as buttonIds; the buttons join their group in this order too.
constexpr std::array<Slot, 3> kSlots = {{{"無変換", 7, 34}, {"全角", 45, 28}, {"半角", 75, 28}}};

}  // namespace

CSymbolDlg::CSymbolDlg(QWidget* parent) : QuelfinDialog(parent, kMinchoFamily, 12, ID_CONV_SYMBOL) {
    m_nFields.fill(-1);
    setWindowTitle(QStringLiteral("半角記号変換"));
    setDialogSize(227, 128);
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        const Group& group = kGroups[g];
        groups_[g] = addRadioGroup(QStringLiteral("radiogroup%1").arg(g + 1));
        for (std::size_t b = 0; b < kSlots.size(); ++b) {
            // For the third box, 全角 becomes radio143 at x 5 + 45 = 50, y 35 + 10 = 45.
            addRadioButton(groups_[g], QStringLiteral("radio%1").arg(group.buttonIds[b]),
                           QString::fromUtf8(kSlots[b].text), group.x + kSlots[b].dx, group.y + 10,
                           kSlots[b].w, 10);
        }
        addGroupBox(QStringLiteral("group%1").arg(g + 1), QString::fromUtf8(group.caption), group.x,
                    group.y, 105, 25);
    }
    QPushButton* ok =
        addPushButton(QStringLiteral("IDOK"), QStringLiteral("実行"), 170, 95, 50, 14);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 170, 112, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSymbolDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSymbolDlg::reject);
}

bool CSymbolDlg::exchangeData(bool save) {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // Nothing is refused here: a group without a checked button stores -1 and the result is
        // still true.
        if (save) {
            m_nFields[g] = radioIndex(groups_[g]);
        } else {
            setRadioIndex(groups_[g], m_nFields[g]);
        }
    }
    return true;
}

}  // namespace quelfin
