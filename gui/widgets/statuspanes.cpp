#include "widgets/statuspanes.h"

#include <QLabel>
#include <QSizePolicy>
#include <QStatusBar>

#include "widgets/inkroom.h"

namespace quelfin {

StatusPanes::StatusPanes(QStatusBar& bar) : bar_(bar) {
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        auto* label = new QLabel(&bar);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        label->setIndent(2);
        keepInkInside(*label);
        panes_[i] = label;
    }
    panes_[0]->setMinimumWidth(1);
    panes_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar.addWidget(panes_[0], 1);
    bar.addPermanentWidget(panes_[1]);
    bar.addPermanentWidget(panes_[2]);
}

void StatusPanes::setText(int index, const QString& text, bool now) {
    QLabel* label = pane(index);
    if (label->text() != text) {
        label->setText(text);
    }
    if (now) {
        // Drawn with the next paint of the bar: a synchronous repaint would also paint the
        // view in the middle of the command.
        label->update();
    }
}

void StatusPanes::setLinePaneWidth(int width) {
    panes_[1]->setFixedWidth(width);
    panes_[2]->setFixedWidth(width);
}

}  // namespace quelfin
