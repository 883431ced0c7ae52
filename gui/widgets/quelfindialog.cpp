/*
 * Supplies the colours, unit conversion and control factories a dialog is built from, and drives
 * the exchange between its fields and its controls. A subclass constructor creates controls
 * through the add functions, which scale dialog units with the dialog's font, so the base
 * constructor sets that font first. exec() then fills the controls, picks the tab stop of each
 * radio group and shows the dialog; accept() reads the controls back and closes only if that
 * succeeds. Radio groups rely on button ids that equal the 0-based positions of their buttons.
 */
#include "widgets/quelfindialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <utility>

namespace quelfin {

namespace {

// One handler for all dialogs, empty until setHelpHandler() fills it. As a local static it is
// constructed on first use, whatever the order of static initialization.
std::function<void(int)>& helpHandler() {
    static std::function<void(int)> handler;
    return handler;
}

// The product is a double, so nothing is cut off before the rounding: 50 units at a base width of
// 6 pixels give 50 * 6 / 4 = 75.
int scaled(int units, double base, int divisor) {
    return static_cast<int>(std::lround(units * base / divisor));
}

// A group box drawn the classic way: an etched frame whose top line runs through the middle of
// the title, the title one average character in from the left. A title too long for that starts
// nearer the left edge, so that it ends as far from the right one and stays whole inside the box.
class EtchedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int lineY = metrics.height() / 2;
        // One pixel is given up at the right and bottom for the light line. In a box of 100 by 50
        // with lineY 6, the dark outline covers x 0 to 98 and y 6 to 48, the light one x 1 to 99
        // and y 7 to 49, so both stay inside the widget.
        const QRect frame = rect().adjusted(0, lineY, -1, -1);
        const QPalette& pal = palette();
        // Dark line, then a light line one pixel below and to the right.
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(pal.color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty()) {
            return;
        }
        const int indent = qRound(dialogBaseUnits(font()).width());
        const int gap = qRound(dialogBaseUnits(font()).width() / 4.0);
        // Where the title's ink starts and ends, from the pen position.
        const QRect ink = metrics.tightBoundingRect(title());
        // With a base width of 8 the indent is 8, the gap 2 and the pen starts at 10. In a box 60
        // wide, ink from 0 to 44 would need 10 + 44 + 1 + 2 = 57, more than 60 - 8 = 52, so the
        // pen moves to (60 - 45) / 2 = 7.
        int pen = indent + gap;
        if (pen + ink.right() + 1 + gap > width() - indent) {
            // The ink in the middle, the frame's top line as long on both sides.
            pen = (width() - ink.width()) / 2 - ink.left();
        }
        // The stretch of the top line to blank out: the title plus a gap on each side. It covers
        // the larger of advance and ink, since glyphs may reach left of the pen or beyond their
        // advance, and is cut to the widget.
        const QRect text = QRect(pen + std::min(0, ink.left()) - gap, 0,
                                 std::max(metrics.horizontalAdvance(title()), ink.right() + 1) -
                                     std::min(0, ink.left()) + 2 * gap,
                                 metrics.height())
                               .intersected(rect());
        // Must come after the frame and before the title: it erases the etched line where the text
        // will stand.
        painter.fillRect(text, pal.color(QPalette::Window));
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(QPoint(pen, metrics.ascent()), title());
    }
};

// The application's style with the indicator of radio buttons and check boxes 13 pixels wide
// and its text 3 pixels after it, as on the classic desktop: the template widths leave no room
// for more. A masked field shows asterisks, which are narrow enough for four digits in a field
// of 24 dialog units.
class ControlStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
                return 13;
            case PM_RadioButtonLabelSpacing:
            case PM_CheckBoxLabelSpacing:
                return 3;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QStyle* controlStyle() {
    static QStyle* style = [] {
        // QProxyStyle takes ownership of its base style, so it gets a new instance of the
        // application's style, not the one the application is using. QWidget::setStyle() takes no
        // ownership, which lets all controls share this object; qApp owns it.
        auto* s = new ControlStyle(QStyleFactory::create(QApplication::style()->name()));
        s->setParent(qApp);
        return s;
    }();
    return style;
}

}  // namespace

QPalette dialogPalette() {
    const QColor gray(192, 192, 192);
    QPalette palette;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, gray);
        palette.setColor(group, QPalette::Button, gray);
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Light, Qt::white);
        palette.setColor(group, QPalette::Midlight, QColor(223, 223, 223));
        palette.setColor(group, QPalette::Dark, QColor(128, 128, 128));
        palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Only the backgrounds are set for disabled controls. Their text colours stay unset, so Qt
    // resolves them and they are not forced to black.
    palette.setColor(QPalette::Disabled, QPalette::Window, gray);
    palette.setColor(QPalette::Disabled, QPalette::Button, gray);
    return palette;
}

// The average is kept fractional, so rounding happens only once, in scaled(). Letters 338 pixels
// wide in total give 6.5, and 10 units become 16.25, so 16; an average rounded to 7 would give 18.
QSizeF dialogBaseUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSizeF(letters / 52.0, metrics.height());
}

QRect dialogUnitsToPixels(const QRect& dialogUnits, const QFont& font) {
    const QSizeF base = dialogBaseUnits(font);
    // Position and size are rounded separately, so a right edge can differ by a pixel from its own
    // scaled value: at a base width of 6, x 1 and width 1 each become 2 and end at 4, while 2
    // units alone give 3.
    return QRect(scaled(dialogUnits.x(), base.width(), 4),
                 scaled(dialogUnits.y(), base.height(), 8),
                 scaled(dialogUnits.width(), base.width(), 4),
                 scaled(dialogUnits.height(), base.height(), 8));
}

QuelfinDialog::QuelfinDialog(QWidget* parent, const char* fontFamily, int pointSize,
                             int helpCommand)
    : QDialog(parent), helpCommand_(helpCommand) {
    setPalette(dialogPalette());
    setAutoFillBackground(true);
    // Has to precede any placing of controls, because dluRect() reads font() at the time of the
    // call and controls already placed are not moved by a later change.
    setFont(QFont(QString::fromLatin1(fontFamily), pointSize));
}

int QuelfinDialog::exec() {
    // The controls are filled first because setGroupTabStops() looks at which button is checked.
    // This happens here and not in the constructor, where the subclass's override cannot be
    // reached yet.
    exchangeData(false);
    setGroupTabStops();
    return QDialog::exec();
}

void QuelfinDialog::setGroupTabStops() {
    // Tab enters a radio group at its checked button, or at its first when none is checked;
    // the arrow keys move within the group.
    for (QButtonGroup* group : findChildren<QButtonGroup*>()) {
        const QList<QAbstractButton*> buttons = group->buttons();
        QAbstractButton* stop = group->checkedButton();
        if (!stop && !buttons.isEmpty()) {
            stop = buttons.first();
        }
        for (QAbstractButton* button : buttons) {
            const Qt::FocusPolicy policy = button->focusPolicy();
            // Changes only the Tab bit, so a button still takes focus by a click: StrongFocus, 11,
            // becomes 10. The stop gets the bit back, since an earlier exec() may have removed it.
            button->setFocusPolicy(button == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
        }
    }
}

void QuelfinDialog::accept() {
    // On false the dialog stays open. An override that stores some fields before it fails leaves
    // those changed even if the user then cancels.
    if (exchangeData(true)) {
        QDialog::accept();
    }
}

QRect QuelfinDialog::dluRect(int x, int y, int w, int h) const {
    return dialogUnitsToPixels(QRect(x, y, w, h), font());
}

void QuelfinDialog::setDialogSize(int wDlu, int hDlu) {
    setFixedSize(dluRect(0, 0, wDlu, hDlu).size());
}

void QuelfinDialog::setHelpHandler(std::function<void(int)> handler) {
    // Replaces the handler for every dialog; an empty function turns help off again.
    helpHandler() = std::move(handler);
}

void QuelfinDialog::setRadioIndex(QButtonGroup* group, int index) {
    // button() returns null for an id the group does not have, so an index past the end clears the
    // group just as -1 does.
    if (QAbstractButton* button = index >= 0 ? group->button(index) : nullptr) {
        button->setChecked(true);
        return;
    }
    // An exclusive group ignores unchecking its checked button.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    // Restored only after the loop; while the group is exclusive the checked button would stay
    // checked and radioIndex() would not return -1.
    group->setExclusive(true);
}

int QuelfinDialog::radioIndex(const QButtonGroup* group) {
    // The id is the index only because addRadioButton() numbers the buttons that way; Qt itself
    // returns -1 when none is checked.
    return group->checkedId();
}

void QuelfinDialog::keyPressEvent(QKeyEvent* event) {
    // Plain F1 is consumed even without a handler. With a modifier it goes to QDialog like other
    // keys, among them Return and Escape.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (helpHandler()) {
            helpHandler()(helpCommand_);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void QuelfinDialog::place(QWidget* control, const QString& name, int x, int y, int w, int h) {
    control->setObjectName(name);
    control->setGeometry(dluRect(x, y, w, h));
}

QPushButton* QuelfinDialog::addPushButton(const QString& name, const QString& text, int x, int y,
                                          int w, int h) {
    auto* button = new QPushButton(text, this);
    place(button, name, x, y, w, h);
    return button;
}

QButtonGroup* QuelfinDialog::addRadioGroup(const QString& name) {
    // The group is a child of the dialog, which is how setGroupTabStops() finds it. It is no
    // widget, so the buttons themselves are parented to the dialog.
    auto* group = new QButtonGroup(this);
    group->setObjectName(name);
    group->setExclusive(true);
    return group;
}

QRadioButton* QuelfinDialog::addRadioButton(QButtonGroup* group, const QString& name,
                                            const QString& text, int x, int y, int w, int h) {
    auto* button = new QRadioButton(text, this);
    button->setStyle(controlStyle());
    place(button, name, x, y, w, h);
    // The size before adding is the next free index: 0 for the first button, 1 for the second.
    // Without an explicit id Qt would assign negative ones, which setRadioIndex() treats as no
    // button.
    group->addButton(button, static_cast<int>(group->buttons().size()));
    return button;
}

QGroupBox* QuelfinDialog::addGroupBox(const QString& name, const QString& text, int x, int y, int w,
                                      int h) {
    auto* box = new EtchedGroupBox(text, this);
    place(box, name, x, y, w, h);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts the box behind its siblings. It may be created after the radio buttons it frames, as in
    // CChoiceDlg, and would otherwise be stacked above them.
    box->lower();
    return box;
}

QLabel* QuelfinDialog::addLabel(const QString& name, const QString& text, int x, int y, int w,
                                int h) {
    auto* label = new QLabel(text, this);
    // QLabel centres its text vertically by default; here it starts at the top of the rectangle.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label, name, x, y, w, h);
    return label;
}

QLineEdit* QuelfinDialog::addLineEdit(const QString& name, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(this);
    // The shared style matters here for its asterisk, which appears once the caller sets a
    // password echo mode.
    edit->setStyle(controlStyle());
    place(edit, name, x, y, w, h);
    return edit;
}

QCheckBox* QuelfinDialog::addCheckBox(const QString& name, const QString& text, int x, int y, int w,
                                      int h) {
    auto* box = new QCheckBox(text, this);
    box->setStyle(controlStyle());
    place(box, name, x, y, w, h);
    return box;
}

}  // namespace quelfin
