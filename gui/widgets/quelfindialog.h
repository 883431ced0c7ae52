#pragma once
// The base of every dialog of the program: the gray dialog colours, the dialog font, controls
// placed in dialog units, data exchange on open and on OK, and radio groups that exchange the
// 0-based index of their checked button.

#include <QDialog>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quelfin {

// The dialog fonts: ＭＳ 明朝 is BIZ UDMincho, ＭＳ ゴシック and "system" are BIZ UDGothic.
inline constexpr const char* kMinchoFamily = "BIZ UDMincho";
inline constexpr const char* kGothicFamily = "BIZ UDGothic";

// Light gray background (192, 192, 192) and black text, for dialogs and message boxes.
QPalette dialogPalette();

// The dialog base units of a font in pixels: the average advance of the 52 letters A-Z a-z
// and the font height. A dialog unit is a quarter of the first across, an eighth of the second
// down.
QSizeF dialogBaseUnits(const QFont& font);

// A rectangle in dialog units mapped to pixels with the base units of font; x, y, width and
// height are each scaled and rounded to the nearest pixel.
QRect dialogUnitsToPixels(const QRect& dialogUnits, const QFont& font);

class QuelfinDialog : public QDialog {
    Q_OBJECT

public:
    // A dialog in the given font (family and point size) with the gray palette. helpCommand is
    // the command id whose help F1 shows.
    QuelfinDialog(QWidget* parent, const char* fontFamily, int pointSize, int helpCommand);

    // Fills the controls from the fields and runs the dialog; the fields are stored back only
    // when OK passes every validation (the result is then QDialog::Accepted).
    int exec() override;
    // OK: stores the controls into the fields; refused (the dialog stays open) when a
    // validation fails.
    void accept() override;

    // The dialog-unit rectangle in pixels with this dialog's font.
    QRect dluRect(int x, int y, int w, int h) const;
    // Fixes the client area to the given size in dialog units.
    void setDialogSize(int wDlu, int hDlu);

    int helpCommand() const { return helpCommand_; }
    // Receives the help command of a dialog when F1 is pressed in it; none by default.
    static void setHelpHandler(std::function<void(int command)> handler);

    // Checks the button with the given index in the group (ids are the 0-based indexes),
    // or none when the index is -1 or out of range.
    static void setRadioIndex(QButtonGroup* group, int index);
    // The index of the checked button, -1 when none is checked.
    static int radioIndex(const QButtonGroup* group);

protected:
    // Exchanges the fields with the controls: to the controls when save is false, from them
    // when true. Returns false when a validation failed (save only); the override has then
    // told the user and selected the field.
    virtual bool exchangeData(bool save) = 0;

    void keyPressEvent(QKeyEvent* event) override;

    // Controls, each a direct child of the dialog at its dialog-unit rectangle, created in tab
    // order; the object name is the control's id name.
    QPushButton* addPushButton(const QString& name, const QString& text, int x, int y, int w,
                               int h);
    QButtonGroup* addRadioGroup(const QString& name);
    // A radio button of group; its id in the group is the next index.
    QRadioButton* addRadioButton(QButtonGroup* group, const QString& name, const QString& text,
                                 int x, int y, int w, int h);
    // A group box frames the controls under it; it takes neither focus nor mouse clicks.
    QGroupBox* addGroupBox(const QString& name, const QString& text, int x, int y, int w, int h);
    QLabel* addLabel(const QString& name, const QString& text, int x, int y, int w, int h);
    QLineEdit* addLineEdit(const QString& name, int x, int y, int w, int h);
    QCheckBox* addCheckBox(const QString& name, const QString& text, int x, int y, int w, int h);

private:
    void setGroupTabStops();
    void place(QWidget* control, const QString& name, int x, int y, int w, int h);

    int helpCommand_;
};

}  // namespace quelfin
