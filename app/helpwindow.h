#pragma once
// The program's help: one window listing every command of the command table with its menu
// item, key, toolbar button and prompt, and the keys of the page.

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace quelfin {

class CHelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Shows the window with the row of command id selected (0: the first row).
    void showCommand(int id);
    // The command id of the selected row, 0 for none.
    int currentCommand() const;
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

}  // namespace quelfin
