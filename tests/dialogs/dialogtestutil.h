#pragma once
// Helpers for the dialog tests: the dialog-unit conversion written out on its own, the focus
// chain, checked radio buttons, a scripted run of a modal dialog, and a hand that answers
// message boxes.

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <functional>

class QMessageBox;

namespace dialogtest {

// One control of a dialog template: object name, text ("" for none checked) and the rectangle
// in dialog units.
struct Control {
    const char* name;
    const char* text;
    int x, y, w, h;
};

// The pixel rectangle of a dialog-unit rectangle for font, from the letters' advances and the
// font's ascent and descent.
QRect expectedPixels(const QFont& font, int x, int y, int w, int h);

// Compares every control's geometry and text with the table, and the client size.
void checkLayout(QWidget& dialog, const std::vector<Control>& controls, int wDlu, int hDlu);

// Object names of the controls in tab order from the dialog: the widgets that take Tab focus,
// and every radio button (Tab stops at one button of a group, which one depends on the check).
QStringList tabChain(QWidget& dialog);

// Object names of the checked radio buttons, in creation order.
QStringList checkedRadios(QWidget& dialog);

// Object names of the widgets that have the focus when the dialog opens and after each of
// presses Tab keys.
QStringList focusWalk(QWidget& dialog, int presses);

// Clicks the push button with the given object name.
void click(QWidget& dialog, const char* name);

// Runs dialog.exec() with script called once the dialog runs; returns the result.
int runDialog(QDialog& dialog, const std::function<void()>& script);

// While it lives, answers every modal message box with its default button and records the
// texts and captions.
class MessageBoxHand : public QObject {
public:
    MessageBoxHand();
    QStringList texts;
    QStringList captions;
    QList<int> icons;
    // Called with each box before it is answered.
    std::function<void(QMessageBox*)> look;

private:
    QTimer timer_;
};

}  // namespace dialogtest
