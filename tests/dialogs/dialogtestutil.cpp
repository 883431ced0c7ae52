/*
 * Drives dialogs from tests and reads back what they show. Layout checks turn dialog units into
 * pixels from the font's own metrics and compare the result with each named child widget. A run
 * posts a script that starts inside the dialog's event loop, where it clicks buttons by object
 * name. Message boxes opened on the way block that script, so a timer object closes them from
 * within the nested loop and keeps their contents for later checks.
 */
#include "dialogtestutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>

namespace dialogtest {

// A horizontal unit is a quarter of the average advance of the 52 letters, a vertical one an
// eighth of ascent plus descent. With an average of 8 and a height of 16 pixels both are 2, so 7,
// 49, 35, 10 becomes 14, 98, 70, 20. Each of the four values is rounded by itself.
QRect expectedPixels(const QFont& font, int x, int y, int w, int h) {
    const QFontMetricsF metrics(font);
    double letters = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters += metrics.horizontalAdvance(QLatin1Char(c));
        letters += metrics.horizontalAdvance(QLatin1Char(static_cast<char>(c - 'A' + 'a')));
    }
    const double perUnitX = letters / 52.0 / 4.0;
    const double perUnitY = (metrics.ascent() + metrics.descent()) / 8.0;
    auto px = [](int units, double perUnit) {
        return static_cast<int>(std::lround(units * perUnit));
    };
    return QRect(px(x, perUnitX), px(y, perUnitY), px(w, perUnitX), px(h, perUnitY));
}

// Check boxes and radio buttons are abstract buttons too. Other widgets, such as line edits, give
// an empty string.
static QString textOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        return box->title();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    return QString();
}

// A failed check returns from this function only, so the calling test runs on.
void checkLayout(QWidget& dialog, const std::vector<Control>& controls, int wDlu, int hDlu) {
    QCOMPARE(dialog.size(), expectedPixels(dialog.font(), 0, 0, wDlu, hDlu).size());
    for (const Control& c : controls) {
        auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(widget, c.name);
        // Geometry is relative to the parent, so even controls drawn inside a group box must be
        // direct children of the dialog.
        QCOMPARE(widget->parentWidget(), &dialog);
        QCOMPARE(widget->geometry(), expectedPixels(dialog.font(), c.x, c.y, c.w, c.h));
        if (*c.text) {
            QCOMPARE(textOf(widget), QString::fromUtf8(c.text));
        }
    }
}

QStringList tabChain(QWidget& dialog) {
    QStringList names;
    for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain()) {
        // A radio button may lack the Tab policy while another one of its group is the stop, so it
        // counts unless it takes no focus at all.
        const bool radio = qobject_cast<QRadioButton*>(w) && w->focusPolicy() != Qt::NoFocus;
        if (((w->focusPolicy() & Qt::TabFocus) || radio) && w->isEnabled()) {
            names << w->objectName();
        }
    }
    return names;
}

QStringList checkedRadios(QWidget& dialog) {
    QStringList names;
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
        if (radio->isChecked()) {
            names << radio->objectName();
        }
    }
    return names;
}

QStringList focusWalk(QWidget& dialog, int presses) {
    QStringList names;
    if (!QTest::qWaitForWindowActive(&dialog)) {
        return {QStringLiteral("(dialog not active)")};
    }
    // One more name than presses, as the first is the focus on opening.
    for (int i = 0; i <= presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        names << (focus ? focus->objectName() : QStringLiteral("(none)"));
        if (focus && i < presses) {
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    return names;
}

void click(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
}

int runDialog(QDialog& dialog, const std::function<void()>& script) {
    // The zero timer fires only once exec() runs its loop. The script has to close the dialog, or
    // exec() does not return.
    QTimer::singleShot(0, &dialog, script);
    return dialog.exec();
}

MessageBoxHand::MessageBoxHand() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        texts << box->text();
        captions << box->windowTitle();
        icons << static_cast<int>(box->icon());
        if (look) {
            look(box);
        }
        // Clicking the button closes the box with that button's result; a box without a default is
        // accepted.
        box->defaultButton() ? box->defaultButton()->click() : box->accept();
    });
    timer_.start();
}

}  // namespace dialogtest
