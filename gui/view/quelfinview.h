#pragma once
// The one view of the main window: a read-only page of the source or the converted file, drawn
// from the workspace afresh at every paint, and the page's keys.

#include <QFont>
#include <QWidget>

#include "view/page.h"
#include "workspace/shell.h"

namespace quelfin {

class CQuelfinView : public QWidget {
    Q_OBJECT

public:
    explicit CQuelfinView(QWidget* parent = nullptr);

    // The page font: BIZ UDGothic at 16 pixels, 8-pixel and 16-pixel cells.
    static QFont pageFont();

    // The user's side of the page keys' commands (their beeps and scrolls).
    void setShell(Shell& shell) { shell_ = &shell; }

signals:
    // After each paint: the texts of status panes 1 and 2 ("Bottom Line=%d", "Top Line=%d").
    void statusTexts(const QString& bottom, const QString& top);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawRow(QPainter& painter, int row, std::string_view text, int ascent);

    Shell* shell_ = nullptr;
    QFont font_;
    PieceIndex index_;
};

}  // namespace quelfin
