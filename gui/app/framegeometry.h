#pragma once
// The main window's place: the profile stores its outer (frame) rectangle, so the window is put
// with its frame's top-left at the stored point and its frame the stored size, and the frame's
// rectangle in the normal state is what is written back. A window manager adds its frame only
// once the window is shown: the client area is then made as much smaller as the frame takes.

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QRect>

#include "workspace/settings.h"

class QTimer;
class QWidget;

namespace quelfin {

// The stored rectangle kept on the screen it lies on (or the primary one), as the platform keeps
// a window on its screen; one inside the screen's available area is kept exactly.
WindowRect fitToScreen(const WindowRect& stored);

class FramePlacement : public QObject {
    Q_OBJECT

public:
    // Puts window, not shown yet, at the stored rectangle fitted to its screen.
    FramePlacement(QWidget& window, const WindowRect& stored);

    // The outer rectangle of the window in its normal state (not minimized or maximized); the
    // fitted stored one until the frame is known.
    WindowRect normalOuterRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookForFrame();

    QWidget& window_;
    WindowRect placed_;     // the fitted stored rectangle
    QMargins margins_;      // the frame's, once known
    QTimer* poll_;          // looks for the frame while the window manager adds it
    QElapsedTimer shown_;   // since the window was first shown
    bool settled_ = false;  // the client area has its size inside the frame
};

}  // namespace quelfin
