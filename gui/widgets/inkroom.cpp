/*
 * Measures how far a font's glyphs reach outside its line box and makes a label draw into that
 * extra room. keepInkInside() stores the overhang as the label's contents margins, and an event
 * filter shared by these labels reads the margins back at each paint to enlarge the text
 * rectangle.
 */
#include "widgets/inkroom.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace quelfin {

namespace {

// Paints a plain-text label as QLabel does, but into its text rectangle grown by the room its
// margins keep for the ink: QLabel clips its text to the rectangle inside the margins.
class InkPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        // Empty, framed and rich-text labels keep QLabel's own painting: false passes the event
        // on.
        if (event->type() != QEvent::Paint || label == nullptr || label->text().isEmpty() ||
            label->frameShape() != QFrame::NoFrame || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            return false;
        }
        QRect text = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                    -label->margin(), -label->margin());
        const Qt::Alignment align =
            QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (label->indent() > 0) {
            if (align & Qt::AlignLeft) {
                text.setLeft(text.left() + label->indent());
            }
            if (align & Qt::AlignRight) {
                text.setRight(text.right() - label->indent());
            }
        }
        const QMargins room = label->contentsMargins();
        text.adjust(0, -room.top(), 0, room.bottom());
        QPainter painter(label);
        QStyleOption option;
        option.initFrom(label);
        const int flags = static_cast<int>(align) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        label->style()->drawItemText(&painter, text, flags, option.palette, label->isEnabled(),
                                     label->text(), label->foregroundRole());
        // Stops the event here, or QLabel would paint its clipped text as well.
        return true;
    }
};

QObject* inkPainter() {
    // The filter keeps no state, so one object serves every label. The first call needs an
    // existing qApp.
    static QObject* painter = new InkPainter(qApp);
    return painter;
}

}  // namespace

QMargins inkOverhang(const QFont& font) {
    // The glyphs that reach farthest up and down in Latin and Japanese text.
    const QString reaching = QStringLiteral("_gjpqy|ÅÉ()[]{}あ漢「」ぎゅ");
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(reaching);
    const QFontMetrics box(font);
    // Ink is measured from the baseline with y growing downwards, so its top is negative. A top of
    // -11.4 with an ascent of 11 gives 12 - 11 = 1 pixel.
    const int above = static_cast<int>(std::ceil(-ink.top())) - box.ascent();
    const int below = static_cast<int>(std::ceil(ink.bottom())) - box.descent();
    return QMargins(0, std::max(0, above), 0, std::max(0, below));
}

void keepInkInside(QLabel& label) {
    // Replaces the margins instead of adding to them, so repeated calls do not accumulate room.
    label.setContentsMargins(inkOverhang(label.font()));
    label.removeEventFilter(inkPainter());
    label.installEventFilter(inkPainter());
}

}  // namespace quelfin
