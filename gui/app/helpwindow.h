#pragma once
// The program's help: every command of the command table with its menu path, key and prompt,
// the keys of the page, and below them what the selected command and its dialog's options do.

#include <QRect>
#include <QSize>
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
    // window that opens it where the screen has room, else over it.
    void showCommand(int id);
    // The command id of the selected row, 0 for none.
    int currentCommand() const;
    QTreeWidget* list() const { return list_; }
    QTextBrowser* details() const { return details_; }

    // The window's size on a screen of the given available area: every column of the list in
    // full and room for the longest description, at least 760x560 where the screen has room.
    QSize fittingSize(const QRect& area) const;
    // Takes that size, with the room for the description below the list.
    void fitTo(const QRect& area);

private:
    void showDetails(QTreeWidgetItem* item);
    // What the description pane shows for item.
    static QString detailsHtml(const QTreeWidgetItem* item);
    // The width the list's columns take; the height the longest description takes in a window
    // of the given width.
    int listWidth() const;
    int longestDetails(int windowWidth) const;
    void place();

    QTreeWidget* list_;
    QTextBrowser* details_;
    bool placed_ = false;
};

}  // namespace quelfin
