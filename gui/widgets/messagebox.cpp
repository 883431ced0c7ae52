#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QShowEvent>
#include <QSpacerItem>

#include "widgets/inkroom.h"
#include "widgets/quelfindialog.h"

namespace quelfin {

namespace {

// A box whose texts keep every glyph inside their lines, with buttons of words only (the desktop
// style gives them icons).
class QuelfinMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // Here, before the box takes its size: the informative text may have come after it was
        // made.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                keepInkInside(*label);
            }
        }
        for (QAbstractButton* button : buttons()) {
            button->setIcon(QIcon());
        }
        QMessageBox::showEvent(event);
    }
};

}  // namespace

QMessageBox* makeMessageBox(QWidget* parent, const QString& caption, const QString& text,
                            QMessageBox::StandardButtons buttons) {
    auto* box = new QuelfinMessageBox(QMessageBox::NoIcon, caption, text, buttons, parent);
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
