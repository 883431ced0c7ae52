// The main window's commands as actions, built once from the command table and shared by the
// menus, the toolbar and the keys; F1 on a highlighted menu item opens the help at its command.
#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolBar>

#include "app/commandtable.h"
#include "app/mainframe.h"
#include "workspace/commandids.h"

namespace quelfin {

namespace {

const char* const kIdProperty = "quelfinCommand";

// Menus whose grayed items can be highlighted too, so that their prompts show as well.
class MenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void CMainFrame::createActions() {
    for (const CommandRow& row : commandTable()) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(commandName(row.id)));
        a->setProperty(kIdProperty, row.id);
        a->setText(*row.menuText != '\0' ? QString::fromUtf8(row.menuText)
                                         : QString::fromLatin1(commandName(row.id)));
        QList<QKeySequence> keys;
        for (const QString& k : QString::fromUtf8(row.keys).split(u';', Qt::SkipEmptyParts)) {
            keys << QKeySequence(k);
        }
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setStatusTip(QString::fromUtf8(row.prompt));
        a->setWhatsThis(QString::fromUtf8(row.prompt));
        if (*row.tooltip != '\0') {
            a->setToolTip(QString::fromUtf8(row.tooltip));
        }
        if (*row.icon != '\0') {
            a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(row.icon))));
            // Menus show no icons, so a checked item shows its check mark; the toolbar keeps them.
            a->setIconVisibleInMenu(false);
        }
        a->setCheckable(row.id == ID_VIEW_CONVERTED || row.id == ID_VIEW_SOURCE ||
                        row.id == ID_VIEW_TOOLBAR || row.id == ID_VIEW_STATUS_BAR);
        const int id = row.id;
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        addAction(a);  // keys work whether or not the item is on a menu
        actions_[row.id] = a;
    }
}

void CMainFrame::createMenus() {
    auto* style = new MenuStyle;
    style->setParent(this);
    for (const MenuRow& m : menuTable()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
        menu->setStyle(style);
        for (const CommandRow& row : commandTable()) {
            if (row.menu != m.menu) {
                continue;
            }
            if (row.separatorBefore) {
                menu->addSeparator();
            }
            menu->addAction(action(row.id));
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
        menu->installEventFilter(this);
    }
}

void CMainFrame::createToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("ツールバー"), this);
    toolBar_->setObjectName(QStringLiteral("AFX_IDW_TOOLBAR"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : toolbarLayout()) {
        if (id == 0) {
            toolBar_->addSeparator();
        } else {
            toolBar_->addAction(action(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    connect(toolBar_, &QToolBar::visibilityChanged, this, &CMainFrame::updateCommandStates);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // F1 on a highlighted menu item opens the help at its command.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            QAction* active = menu->activeAction();
            const int id = active != nullptr ? active->property(kIdProperty).toInt() : 0;
            menu->close();
            showHelp(id);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace quelfin
