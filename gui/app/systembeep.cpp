/*
 * Hands the beep to Qt through a static call that needs no window.
 */
#include "app/systembeep.h"

#include <QApplication>

namespace quelfin {

void systemBeep() {
    QApplication::beep();
}

}  // namespace quelfin
