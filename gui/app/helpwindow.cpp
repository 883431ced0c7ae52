#include "app/helpwindow.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commandtable.h"
#include "app/helptexts.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {

constexpr int kIdRole = Qt::UserRole;

// "開く(&O)..." as the menu shows it: "開く(O)...".
QString shownText(const char* text) {
    QString s = QString::fromUtf8(text);
    s.remove(u'&');
    return s;
}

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
        QStringLiteral(
            "Quelfin は Shift_JIS のテキスト ファイルを変換します。ファイルを開くと作業用の"
            "変換ファイルが作られ、変換はいつもそのファイルに対して行われます。"
            "上書き保存か名前を付けて保存で書き出すまで、ソースファイルは変わりません。"
            "行を選ぶと、下にその説明が出ます。"),
        this);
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
    list_->expandAll();
    for (int c = 0; c < 2; ++c) {
        list_->resizeColumnToContents(c);
    }

    details_->setObjectName(QStringLiteral("details"));
    details_->setOpenLinks(false);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list_);
    split->addWidget(details_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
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
    const int id = item->data(0, kIdRole).toInt();
    QString path = item->text(0);
    if (item->parent() != nullptr) {
        path = item->parent()->text(0) + QStringLiteral(" ▸ ") + path;
    }
    QString html = QStringLiteral("<p><b>%1</b>").arg(path.toHtmlEscaped());
    if (!item->text(1).isEmpty()) {
        html += QStringLiteral("　キー: %1").arg(item->text(1).toHtmlEscaped());
    }
    html += QStringLiteral("</p><p>%1</p>").arg(item->text(2).toHtmlEscaped());
    if (const char* text = id != 0 ? helpDetails(id) : nullptr) {
        for (const QString& paragraph : QString::fromUtf8(text).split(QStringLiteral("\n\n"))) {
            html += QStringLiteral("<p>%1</p>").arg(paragraph.toHtmlEscaped());
        }
    }
    details_->setHtml(html);
}

void CHelpWindow::place() {
    // Beside the main window where the screen has room for it, else over it; as large as it.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect frame = owner != nullptr ? owner->frameGeometry() : QRect(area.topLeft(), QSize());
    const QSize size(std::clamp(frame.width(), 480, area.width()),
                     std::clamp(frame.height(), 360, area.height()));
    resize(size);
    QPoint at = frame.topRight() + QPoint(1, 0);
    if (at.x() + size.width() > area.right()) {
        at = frame.topLeft() - QPoint(size.width() + 1, 0);
    }
    if (at.x() < area.left()) {
        at = frame.topLeft();
    }
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    move(at);
    placed_ = true;
}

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
