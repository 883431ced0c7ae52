/*
 * Paints a page of text rows and turns four keys into page commands. A paint gets its pieces from
 * preparePaint, sends the status texts, then draws the rows that the dirty area touches; drawRow
 * lays a row out in runs and decodes each into segments. index_ is kept from paint to paint and
 * handed to preparePaint each time. Positions come from kRowPixels and kCellPixels, not from
 * measured text, so the font has to fit that grid.
 */
#include "view/quelfinview.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "view/navigation.h"
#include "view/sjisdisplay.h"

namespace quelfin {

namespace {

QString fromBytes(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns 0 for a key that is no page command; keyPressEvent tests for it.
int virtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return kVkPageUp;
        case Qt::Key_PageDown:
            return kVkPageDown;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Down:
            return kVkDown;
        default:
            return 0;
    }
}

}  // namespace

CQuelfinView::CQuelfinView(QWidget* parent) : QWidget(parent), font_(pageFont()) {
    setObjectName(QStringLiteral("CQuelfinView"));
    setFocusPolicy(Qt::StrongFocus);
    // Opaque, so that a one-row scroll repaints only the uncovered row.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setFont(font_);
    setWhatsThis(
        QStringLiteral("ﾍﾟｰｼﾞ: 変換ﾌｧｲﾙまたはｿｰｽﾌｧｲﾙの表示。"
                       "↑↓で1行、PageUpで最終ﾍﾟｰｼﾞ、PageDownでﾌｧｲﾙ先頭に移動"));
}

QFont CQuelfinView::pageFont() {
    QFont font(QStringLiteral("BIZ UDGothic"));
    // A size in pixels keeps the glyphs on the row grid at any screen resolution; kerning would
    // shift them off their cells.
    font.setPixelSize(kRowPixels);
    font.setKerning(false);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void CQuelfinView::paintEvent(QPaintEvent* event) {
    const PagePaint paint = preparePaint(height(), index_);
    // Sent before the early return, so the panes are updated even when nothing is drawn.
    emit statusTexts(fromBytes(paint.bottomText), fromBytes(paint.topText));
    if (!paint.draw) {
        return;
    }
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(palette().color(QPalette::WindowText));
    const int ascent = QFontMetrics(font_).ascent();
    const QRect dirty = event->rect();
    for (std::size_t r = 0; r < paint.pieces.size(); ++r) {
        const int y = static_cast<int>(r) * kRowPixels;
        // QRect::bottom() is the last pixel line inside the area, hence the + 1. With 16-pixel
        // rows and a dirty area from y 16 to 31, only row 1 is drawn.
        if (y >= dirty.bottom() + 1 || y + kRowPixels <= dirty.top()) {
            continue;
        }
        drawRow(painter, static_cast<int>(r), rowText(paint.pieces[r]), ascent);
    }
}

void CQuelfinView::drawRow(QPainter& painter, int row, std::string_view text, int ascent) {
    const int top = row * kRowPixels;
    for (const RowRun& run : layoutRow(text, g_nTabStopPixels, width())) {
        for (const DisplaySegment& seg :
             decodeForDisplay(text.substr(run.begin, run.end - run.begin))) {
            // Bytes give the column: with 8-pixel cells, a segment at byte 4 starts 32 pixels into
            // its run. The sum is 64-bit so that a long row does not overflow before the width
            // test, which precedes the casts to int.
            const std::int64_t x = run.x + static_cast<std::int64_t>(seg.offset) * kCellPixels;
            if (x >= width()) {
                break;
            }
            if (seg.placeholder()) {
                // A small hollow box in the one-byte cell.
                painter.drawRect(
                    QRect(static_cast<int>(x) + 1, top + 3, kCellPixels - 3, kRowPixels - 7));
            } else {
                painter.drawText(QPoint(static_cast<int>(x), top + ascent), seg.text);
            }
        }
    }
}

void CQuelfinView::keyPressEvent(QKeyEvent* event) {
    if (int vk = virtualKey(event->key()); vk != 0 && shell_ != nullptr) {
        onKeyDown(vk, *shell_);
    }
    // Reached after a page key too; QWidget ignores the event, so it goes on to the parent.
    QWidget::keyPressEvent(event);
}

}  // namespace quelfin
