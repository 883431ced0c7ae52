/*
 * Builds the help window: a tree of command rows above a pane that explains the selected row. The
 * constructor fills the tree from the menu and command tables and stores an id in the rows that
 * stand for a command; by it showCommand() finds a row and detailsHtml() finds its longer text. A
 * change of selection runs showDetails(), which fills the pane. The size comes from measuring the
 * finished rows and their descriptions, so the tree must be filled and expanded before
 * fittingSize() is called. place() runs at the first showing; later ones keep size and position.
 */
#include "app/helpwindow.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/commandtable.h"
#include "app/helptexts.h"
#include "widgets/inkroom.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {

// Column 0 holds the command id under this role. Headings and page keys store nothing here, so
// reading them gives 0, which stands for no command.
constexpr int kIdRole = Qt::UserRole;
// The least size that shows the list and a description at a glance on a 1280x1024 screen.
constexpr QSize kLeastSize(760, 560);
// Rows of the list shown above the description, pixels between them, the line height of texts
// in percent of the font's.
constexpr int kListRows = 14;
constexpr int kRowSpacing = 6;
constexpr int kLineHeight = 135;
// The splitter's handle between list and description.
constexpr int kSplitHandle = 8;

// Rows with air between them, each at least as high as its text and the text's ink need.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), height_));
        return size;
    }

private:
    int height_;
};

// Paragraphs of text (separated by blank lines) as HTML, lines kept apart.
QString paragraphs(const QString& text) {
    QString html;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        // The text goes in with the last arg(), so a "%1" inside it is not taken for a place
        // marker. Escaping keeps a < or & in it from being read as markup.
        html += QStringLiteral("<p style=\"line-height:%1%\">%2</p>")
                    .arg(kLineHeight)
                    .arg(paragraph.toHtmlEscaped());
    }
    return html;
}

// "開く(&O)..." as the menu shows it: "開く(O)...".
QString shownText(const char* text) {
    QString s = QString::fromUtf8(text);
    s.remove(u'&');
    return s;
}

// Turns a list parted by semicolons into one for reading: "Ctrl+O;F3" becomes "Ctrl+O, F3". No
// keys give an empty string, and detailsHtml() then leaves out its key label.
QString keyText(const char* keys) {
    QStringList shown;
    for (const QString& k : QString::fromUtf8(keys).split(u';', Qt::SkipEmptyParts)) {
        // The portable names: the Japanese translation misspells one of the native ones.
        shown << QKeySequence(k).toString(QKeySequence::PortableText);
    }
    return shown.join(QStringLiteral(", "));
}

}  // namespace

CHelpWindow::CHelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), list_(new QTreeWidget(this)), details_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("CHelpWindow"));
    setWindowTitle(QStringLiteral("Quelfin ヘルプ"));
    auto* intro = new QLabel(
        paragraphs(QStringLiteral(
            "Quelfin は Shift_JIS のテキスト ファイルを変換します。ファイルを開くと作業用の"
            "変換ファイルが作られ、変換はいつもそのファイルに対して行われます。"
            "上書き保存か名前を付けて保存で書き出すまで、ソースファイルは変わりません。"
            "行を選ぶと、下にその説明が出ます。")),
        this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    list_->setObjectName(QStringLiteral("commandList"));
    list_->setColumnCount(3);
    list_->setHeaderLabels(
        {QStringLiteral("メニュー / 操作"), QStringLiteral("キー"), QStringLiteral("説明")});
    list_->setRootIsDecorated(true);
    list_->setAlternatingRowColors(true);

    for (const MenuRow& menu : menuTable()) {
        auto* group = new QTreeWidgetItem(list_, {shownText(menu.title)});
        for (const CommandRow& row : commandTable()) {
            if (row.menu != menu.menu) {
                continue;
            }
            auto* item = new QTreeWidgetItem(
                group, {shownText(row.menuText), keyText(row.keys), QString::fromUtf8(row.prompt)});
            item->setData(0, kIdRole, row.id);
        }
    }
    auto* keys = new QTreeWidgetItem(list_, {QStringLiteral("キーだけの操作")});
    for (const CommandRow& row : commandTable()) {
        if (row.menu != MenuId::None) {
            continue;
        }
        // A command without a name of its own shows its prompt in the first column. One without a
        // handler is still listed, with the note that the key does nothing.
        const char* name = keyCommandName(row.id);
        const QString what = row.handler != nullptr ? QString::fromUtf8(row.prompt)
                                                    : QStringLiteral("（何もしません）");
        auto* item = new QTreeWidgetItem(
            keys, {name != nullptr ? QString::fromUtf8(name) : QString::fromUtf8(row.prompt),
                   keyText(row.keys), what});
        item->setData(0, kIdRole, row.id);
    }
    auto* page = new QTreeWidgetItem(list_, {QStringLiteral("ページのキー")});
    const struct {
        const char* key;
        const char* what;
    } pageKeys[] = {
        {"↑", "1 行戻る（ファイルの先頭ではビープ）"},
        {"↓", "1 行進む（ファイルの最後を越えるとビープ）"},
        {"PageUp", "最後のページへ（「ファイル最終行に」と同じ）"},
        {"PageDown", "ファイルの先頭へ（「ファイル先頭に」と同じ）"},
    };
    for (const auto& k : pageKeys) {
        new QTreeWidgetItem(
            page, {QStringLiteral("ページ"), QString::fromUtf8(k.key), QString::fromUtf8(k.what)});
    }
    // A row must hold the font's height plus the ink that reaches beyond it: with a height of 20
    // and an overhang of 1 above and 2 below, the least height is 20 + 1 + 2 + 6 = 29.
    const QMargins ink = inkOverhang(list_->font());
    list_->setItemDelegate(new RowDelegate(
        QFontMetrics(list_->font()).height() + ink.top() + ink.bottom() + kRowSpacing, list_));
    // The view then measures one row and uses its height for the rest, which also lets
    // fittingSize() take row 0 as the measure.
    list_->setUniformRowHeights(true);
    // Expanding comes before the columns are measured, because rows inside a closed group would
    // not count towards the width.
    list_->expandAll();
    for (int c = 0; c < list_->columnCount(); ++c) {
        list_->resizeColumnToContents(c);
    }

    details_->setObjectName(QStringLiteral("details"));
    details_->setOpenLinks(false);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list_);
    split->addWidget(details_);
    split->setObjectName(QStringLiteral("split"));
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showDetails(item); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(split, 1);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void CHelpWindow::showDetails(QTreeWidgetItem* item) {
    if (item == nullptr) {
        details_->clear();
        return;
    }
    details_->setHtml(detailsHtml(item));
}

// Works from the item alone, not from the selection, so longestDetails() can use it for rows that
// are not selected. A row in a group is headed by its path, such as "ページのキー ▸ ページ", followed by
// its key.
QString CHelpWindow::detailsHtml(const QTreeWidgetItem* item) {
    const int id = item->data(0, kIdRole).toInt();
    QString path = item->text(0);
    if (item->parent() != nullptr) {
        path = item->parent()->text(0) + QStringLiteral(" ▸ ") + path;
    }
    QString html = QStringLiteral("<p style=\"line-height:%1%\"><b>%2</b>")
                       .arg(kLineHeight)
                       .arg(path.toHtmlEscaped());
    if (!item->text(1).isEmpty()) {
        html += QStringLiteral("　キー: %1").arg(item->text(1).toHtmlEscaped());
    }
    html += QStringLiteral("</p>") + paragraphs(item->text(2));
    if (const char* text = id != 0 ? helpDetails(id) : nullptr) {
        html += paragraphs(QString::fromUtf8(text));
    }
    return html;
}

// The scroll bar's width is counted even while the bar is hidden, so the last column is not cut
// when it appears.
int CHelpWindow::listWidth() const {
    int width = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < list_->columnCount(); ++c) {
        width += list_->columnWidth(c);
    }
    return width;
}

// Lays out the description of every row in a scratch document with the pane's font and margin,
// leaving the pane as it is. With margins of 9, a frame of 1 and a scroll bar of 14, a window of
// 760 leaves 760 - 18 - 2 - 14 = 726 for the text.
int CHelpWindow::longestDetails(int windowWidth) const {
    const QMargins margins = layout()->contentsMargins();
    const int textWidth = windowWidth - margins.left() - margins.right() -
                          2 * details_->frameWidth() -
                          details_->verticalScrollBar()->sizeHint().width();
    int height = 0;
    for (QTreeWidgetItemIterator it(list_); *it != nullptr; ++it) {
        QTextDocument doc;
        doc.setDefaultFont(details_->font());
        doc.setDocumentMargin(details_->document()->documentMargin());
        doc.setHtml(detailsHtml(*it));
        doc.setTextWidth(textWidth);
        height = std::max(height, static_cast<int>(std::ceil(doc.size().height())));
    }
    return height + 2 * details_->frameWidth();
}

QSize CHelpWindow::fittingSize(const QRect& area) const {
    // Wide enough for every column of the list, high enough for the longest description below a
    // dozen rows or so of the list; never smaller than the readable least where the screen has
    // room, never larger than the screen.
    const QMargins margins = layout()->contentsMargins();
    // The lower bound is cut to the screen as well, since std::clamp needs it to be no greater
    // than the upper one. A list needing 900 gives 900 on a screen of 1280 and 800 on one of 800;
    // on a screen of 700 both bounds are 700.
    const int width =
        std::clamp(std::max(kLeastSize.width(), listWidth() + margins.left() + margins.right()),
                   std::min(kLeastSize.width(), area.width()), area.width());
    const int inner = width - margins.left() - margins.right();
    const int list = kListRows * list_->sizeHintForRow(0) + list_->header()->sizeHint().height() +
                     2 * list_->frameWidth();
    // Item 0 is the introduction, added to the layout first; it wraps, so its height depends on
    // the inner width.
    const int height = margins.top() + margins.bottom() + 2 * layout()->spacing() +
                       layout()->itemAt(0)->heightForWidth(inner) + list + kSplitHandle +
                       longestDetails(width);
    return QSize(width, std::clamp(std::max(kLeastSize.height(), height),
                                   std::min(kLeastSize.height(), area.height()), area.height()));
}

void CHelpWindow::fitTo(const QRect& area) {
    const QSize size = fittingSize(area);
    resize(size);
    // Applies the new size at once; otherwise split->height() below could still be that of the old
    // one.
    layout()->activate();
    // The description gets its room, the list the rest.
    if (auto* split = findChild<QSplitter*>(QStringLiteral("split"))) {
        // The description takes at most half: in a splitter of 500 a longest text of 180 gives 320
        // and 180, one of 400 gives 250 and 250.
        const int details = std::min(longestDetails(size.width()), split->height() / 2);
        split->setSizes({split->height() - details, details});
    }
}

void CHelpWindow::place() {
    // The same size whoever opens it; beside the window that opens it where the screen has room,
    // else over it.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect frame = owner != nullptr ? owner->frameGeometry() : QRect(area.topLeft(), QSize());
    fitTo(area);
    const QSize size = this->size();
    // topRight() is the last column inside the frame, hence the 1. A frame at x 100, 800 wide,
    // gives 900; a help window of 760 then reaches 1660, which fits a screen of 1920. On one of
    // 1280 it does not, the left side gives 100 - 761 = -661, and the window goes over its owner
    // at x 100.
    QPoint at = frame.topRight() + QPoint(1, 0);
    if (at.x() + size.width() > area.right()) {
        at = frame.topLeft() - QPoint(size.width() + 1, 0);
    }
    if (at.x() < area.left()) {
        at = QPoint(std::clamp(frame.left(), area.left(),
                               std::max(area.left(), area.right() + 1 - size.width())),
                    frame.top());
    }
    // A window taller than the area would turn the bounds round; the inner max() prevents that and
    // puts it at the top edge.
    at.setY(
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    move(at);
    placed_ = true;
}

void CHelpWindow::showCommand(int id) {
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(list_); *it != nullptr; ++it) {
        // Id 0 takes the first row, which is a heading. An id that no row carries leaves the
        // selection as it was.
        if (found == nullptr && (id == 0 || (*it)->data(0, kIdRole).toInt() == id)) {
            found = *it;
        }
    }
    if (found != nullptr) {
        list_->setCurrentItem(found);
        list_->scrollToItem(found, QAbstractItemView::PositionAtTop);
        // Called directly too, because selecting the row that is already current sends no signal.
        showDetails(found);
    }
    if (!placed_) {
        place();
    }
    show();
    raise();
    activateWindow();
}

int CHelpWindow::currentCommand() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? item->data(0, kIdRole).toInt() : 0;
}

}  // namespace quelfin
