#pragma once
// The program's help: every command of the command table with its menu path, key and prompt,
// the keys of the page, and below them what the selected command and its dialog's options do.

#include <QWidget>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace quelfin {

class CHelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Shows the window with the row of command id selected (0: the first row), placed beside the
    // main window where the screen has room, else over it, no larger than it.
    void showCommand(int id);
    // The command id of the selected row, 0 for none.
    int currentCommand() const;
    QTreeWidget* list() const { return list_; }
    QTextBrowser* details() const { return details_; }

private:
    void showDetails(QTreeWidgetItem* item);
    void place();

    QTreeWidget* list_;
    QTextBrowser* details_;
    bool placed_ = false;
};

}  // namespace quelfin
