#pragma once
// The three panes of the main window's status bar: the prompt (pane 0, taking the room left),
// then the two line panes of equal width at the right.

#include <QString>
#include <array>

class QLabel;
class QStatusBar;

namespace quelfin {

class StatusPanes {
public:
    // Puts the panes, named pane0 to pane2, on bar.
    explicit StatusPanes(QStatusBar& bar);

    QStatusBar& bar() const { return bar_; }
    QLabel* pane(int index) const { return panes_.at(static_cast<std::size_t>(index)); }
    // Sets pane 0, 1 or 2; now asks for its repaint at once.
    void setText(int index, const QString& text, bool now = false);
    // The width of panes 1 and 2.
    void setLinePaneWidth(int width);

private:
    QStatusBar& bar_;
    std::array<QLabel*, 3> panes_{};
};

}  // namespace quelfin
