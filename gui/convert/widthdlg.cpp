/*
 * Builds five rows of radio buttons from kRows and moves the choices between them and m_nFields.
 * The Column constants fix x and width by meaning, so equal choices line up from row to row while
 * a row lists just those it offers. The constructor and exchangeData walk the rows by the same
 * index, which ties a table row to its entry in groups_ and m_nFields.
 */
#include "convert/widthdlg.h"

#include <QButtonGroup>
#include <QPushButton>

#include "workspace/commandids.h"

namespace quelfin {

namespace {

// The columns of equal meaning, x and width in dialog units.
struct Column {
    int x, w;
};
constexpr Column kNoChange{26, 38};    // 無変換
constexpr Column kFull{66, 28};        // 全角
constexpr Column kHalf{98, 28};        // 半角
constexpr Column kHalfPlain{130, 64};  // 半角濁音なし

struct Button {
    int id;
    const char* text;
    Column column;
};

struct Row {
    int groupId;
    const char* caption;
    int sampleId;
    const char* sample;
    int y, w;
    std::array<Button, 4> buttons;  // id 0 ends the row
};

// The same position can mean different things: the first row has no 全角, so 半角 is its second button
// but the third in the other rows. A field's value has to be read together with its row.
const std::array<Row, 5> kRows = {{
    {118,
     "ひらがな→半角カタカナ",
     117,
     "あ",
     0,
     195,
     {{{113, "無変換", kNoChange}, {114, "半角", kHalf}, {115, "半角濁音なし", kHalfPlain}, {}}}},
    {124,
     "カタカナ",
     119,
     "ア",
     30,
     195,
     {{{116, "無変換", kNoChange},
       {120, "全角", kFull},
       {121, "半角", kHalf},
       {122, "半角濁音なし", kHalfPlain}}}},
    {130,
     "アルファベット",
     125,
     "Ａ",
     60,
     130,
     {{{123, "無変換", kNoChange}, {126, "全角", kFull}, {127, "半角", kHalf}, {}}}},
    {136,
     "数字",
     132,
     "１",
     90,
     130,
     {{{128, "無変換", kNoChange}, {133, "全角", kFull}, {134, "半角", kHalf}, {}}}},
    {141,
     "その他",
     137,
     "＄",
     120,
     130,
     {{{135, "無変換", kNoChange}, {138, "全角", kFull}, {139, "半角", kHalf}, {}}}},
}};

}  // namespace

CWidthDlg::CWidthDlg(QWidget* parent) : QuelfinDialog(parent, kMinchoFamily, 12, ID_CONV_WIDTH) {
    m_nFields.fill(-1);
    setWindowTitle(QStringLiteral("文字の変換"));
    setDialogSize(207, 148);
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        const Row& row = kRows[r];
        addLabel(QStringLiteral("sample%1").arg(row.sampleId), QString::fromUtf8(row.sample), 12,
                 row.y + 10, 12, 10);
        groups_[r] = addRadioGroup(QStringLiteral("radiogroup%1").arg(row.groupId));
        for (const Button& b : row.buttons) {
            // The {} entry of a three-button row has id 0 and a null text, so it must be skipped
            // before its text is used.
            if (b.id != 0) {
                // In the カタカナ row, 半角 becomes radio121 at x 98, y 30 + 10 = 40.
                addRadioButton(groups_[r], QStringLiteral("radio%1").arg(b.id),
                               QString::fromUtf8(b.text), b.column.x, row.y + 10, b.column.w, 10);
            }
        }
        // A wide box spans 5 to 200 and holds kHalfPlain, which ends at 194; a narrow one ends at
        // 135, left of the push buttons at 140.
        addGroupBox(QStringLiteral("group%1").arg(row.groupId), QString::fromUtf8(row.caption), 5,
                    row.y, row.w, 25);
    }
    QPushButton* ok =
        addPushButton(QStringLiteral("IDOK"), QStringLiteral("実行"), 140, 115, 60, 14);
    QPushButton* cancel =
        addPushButton(QStringLiteral("IDCANCEL"), QStringLiteral("ｷｬﾝｾﾙ"), 140, 132, 60, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CWidthDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CWidthDlg::reject);
}

bool CWidthDlg::exchangeData(bool save) {
    for (std::size_t r = 0; r < groups_.size(); ++r) {
        if (save) {
            m_nFields[r] = radioIndex(groups_[r]);
        } else {
            setRadioIndex(groups_[r], m_nFields[r]);
        }
    }
    return true;
}

}  // namespace quelfin
