/*
 * Builds the help window's tree once, in the constructor, from the menu and command tables: a
 * group for each menu, a group for the commands without a menu, and a fixed group of page keys.
 * Command rows carry their id in column 0, and that id is the only link between a row and its
 * command. showCommand searches the tree for it, and currentCommand reads it back from the
 * selected row. Group and page rows have no id and therefore read as 0.
 */
#include "app/helpwindow.h"

#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commandtable.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {

// Set on column 0 only, so readers must ask that column whichever cell was clicked. Where it was
// not set, toInt() on the empty variant gives 0.
constexpr int kIdRole = Qt::UserRole;

// "開く(&O)..." as the menu shows it: "開く(O)...".
QString shownText(const char* text) {
    QString s = QString::fromUtf8(text);
    s.remove(u'&');
    return s;
}

// Splits a semicolon-separated list and joins it for display: "Ctrl+C;Ctrl+Ins" becomes "Ctrl+C,
// Ctrl+Ins". Empty parts are skipped, so an empty list gives an empty cell.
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
    : QWidget(parent, Qt::Window), list_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("CHelpWindow"));
    setWindowTitle(QStringLiteral("Quelfin ヘルプ"));
    auto* intro = new QLabel(
        QStringLiteral(
            "Quelfin は Shift_JIS のテキスト ファイルを変換します。ﾌｧｲﾙを開くと作業用の"
            "変換ﾌｧｲﾙが作られ、変換はいつもそのﾌｧｲﾙに対して行われます。"
            "上書き保存か名前を付けて保存で書き出すまで、ソースファイルは変わりません。"),
        this);
    intro->setWordWrap(true);
    list_->setObjectName(QStringLiteral("commandList"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("コマンド"), QStringLiteral("キー"),
                            QStringLiteral("ツールバー"), QStringLiteral("説明")});
    list_->setRootIsDecorated(true);
    list_->setUniformRowHeights(true);

    for (const MenuRow& menu : menuTable()) {
        auto* group = new QTreeWidgetItem(list_, {shownText(menu.title)});
        // The whole command table is scanned for each menu, so rows keep their table order within
        // a group, and a menu without commands still shows its title.
        for (const CommandRow& row : commandTable()) {
            if (row.menu != menu.menu) {
                continue;
            }
            // Slots count from 1 here: 0 or less leaves the toolbar cell empty.
            auto* item = new QTreeWidgetItem(
                group, {shownText(row.menuText), keyText(row.keys),
                        row.toolbarSlot > 0 ? QString::number(row.toolbarSlot) : QString(),
                        QString::fromUtf8(row.prompt)});
            item->setData(0, kIdRole, row.id);
        }
    }
    auto* keys = new QTreeWidgetItem(list_, {QStringLiteral("キー")});
    for (const CommandRow& row : commandTable()) {
        if (row.menu != MenuId::None) {
            continue;
        }
        // A command without a handler is still listed, but its prompt is replaced by a note that
        // it does nothing.
        QString what = row.handler != nullptr ? QString::fromUtf8(row.prompt)
                                              : QStringLiteral("(何もしません)");
        // These rows belong to no menu, so the command's name stands in the first column instead
        // of a menu text.
        auto* item = new QTreeWidgetItem(
            keys, {QString::fromLatin1(commandName(row.id)), keyText(row.keys), QString(), what});
        item->setData(0, kIdRole, row.id);
    }
    auto* page = new QTreeWidgetItem(list_, {QStringLiteral("ページ")});
    const struct {
        const char* key;
        const char* what;
    } pageKeys[] = {
        {"↑", "1行戻る (ﾌｧｲﾙの先頭ではﾋﾞｰﾌﾟ)"},
        {"↓", "1行進む (ﾌｧｲﾙの最後を越えるとﾋﾞｰﾌﾟ)"},
        {"PageUp", "最終ﾍﾟｰｼﾞへ (ﾌｧｲﾙ最終行にと同じ)"},
        {"PageDown", "ﾌｧｲﾙ先頭へ (ﾌｧｲﾙ先頭にと同じ)"},
    };
    for (const auto& k : pageKeys) {
        // The parent item owns the new one, so the pointer need not be kept.
        new QTreeWidgetItem(
            page, {QString(), QString::fromUtf8(k.key), QString(), QString::fromUtf8(k.what)});
    }
    // Must come before the resizing, which measures only rows that are laid out: the children of
    // collapsed groups would not count towards the widths.
    list_->expandAll();
    for (int c = 0; c < 4; ++c) {
        list_->resizeColumnToContents(c);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_);
    resize(900, 600);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

// The iterator visits a group before its children, and the first match is kept. Id 0 matches the
// very first row, which is a group title and not a command. An id that is not in the tree leaves
// the selection as it was, and the window still opens.
void CHelpWindow::showCommand(int id) {
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(list_); *it != nullptr; ++it) {
        if (found == nullptr && (id == 0 || (*it)->data(0, kIdRole).toInt() == id)) {
            found = *it;
        }
    }
    if (found != nullptr) {
        list_->setCurrentItem(found);
        list_->scrollToItem(found, QAbstractItemView::PositionAtTop);
    }
    show();
    // show() does nothing for a window that is already visible, so it is also brought to the front
    // and given the focus.
    raise();
    activateWindow();
}

int CHelpWindow::currentCommand() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? item->data(0, kIdRole).toInt() : 0;
}

}  // namespace quelfin
