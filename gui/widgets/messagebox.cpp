#include "widgets/messagebox.h"

#include <QGridLayout>
#include <QSpacerItem>

#include "widgets/quelfindialog.h"

namespace quelfin {

QMessageBox* makeMessageBox(QWidget* parent, const QString& caption, const QString& text,
                            QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, buttons, parent);
    box->setPalette(dialogPalette());
    // Without an icon the text starts at the box's margin, as the platform's boxes do: Qt keeps
    // an indent column of its own there, which also takes the width the buttons add.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        for (int i = 0; i < grid->count(); ++i) {
            if (QSpacerItem* indent = grid->itemAt(i)->spacerItem()) {
                indent->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            }
        }
        grid->setHorizontalSpacing(0);
        grid->setColumnStretch(1, 1);
        grid->invalidate();
    }
    box->setAutoFillBackground(true);
    if (buttons & QMessageBox::Yes) {
        box->setDefaultButton(QMessageBox::Yes);
    } else if (buttons & QMessageBox::Ok) {
        box->setDefaultButton(QMessageBox::Ok);
    }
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
