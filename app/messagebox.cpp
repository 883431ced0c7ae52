/*
 * Creates a message box without running it, coloured like the program's dialogs and with its Enter
 * and Escape answers chosen from the buttons given.
 */
#include "app/messagebox.h"

#include "app/quelfindialog.h"

namespace quelfin {

QMessageBox* makeMessageBox(QWidget* parent, const QString& caption, const QString& text,
                            QMessageBox::StandardButtons buttons) {
    // A parent deletes the box with itself; without one, deleting it is up to the caller.
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, buttons, parent);
    box->setPalette(dialogPalette());
    box->setAutoFillBackground(true);
    if (buttons & QMessageBox::Yes) {
        box->setDefaultButton(QMessageBox::Yes);
    } else if (buttons & QMessageBox::Ok) {
        box->setDefaultButton(QMessageBox::Ok);
    }
    // No is tested before Cancel, so with Yes, No and Cancel, Escape answers No. With OK alone,
    // Enter and Escape both give OK.
    if (buttons & QMessageBox::No) {
        box->setEscapeButton(QMessageBox::No);
    } else if (buttons & QMessageBox::Cancel) {
        box->setEscapeButton(QMessageBox::Cancel);
    } else if (buttons & QMessageBox::Ok) {
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

}  // namespace quelfin
