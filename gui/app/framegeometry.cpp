#include "app/framegeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace quelfin {

namespace {

// How long after the window is first shown a window manager may take to add its frame.
constexpr int kFrameWaitMs = 5000;

int clampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

WindowRect toWindowRect(const QRect& r) {
    return WindowRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

}  // namespace

WindowRect fitToScreen(const WindowRect& stored) {
    const QPoint centre(clampToInt((std::int64_t{stored.left} + stored.right) / 2),
                        clampToInt((std::int64_t{stored.top} + stored.bottom) / 2));
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return stored;
    }
    return fitToArea(stored, toWindowRect(screen->availableGeometry()));
}

FramePlacement::FramePlacement(QWidget& window, const WindowRect& stored)
    : QObject(&window), window_(window), placed_(fitToScreen(stored)), poll_(new QTimer(this)) {
    // Before the window exists a move places its frame: the window manager puts the frame's
    // top-left there. Until the frame is known the client area takes the whole size.
    window_.move(placed_.left, placed_.top);
    window_.resize(placed_.right - placed_.left, placed_.bottom - placed_.top);
    window_.installEventFilter(this);
    poll_->setInterval(10);
    connect(poll_, &QTimer::timeout, this, &FramePlacement::lookForFrame);
}

bool FramePlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && !shown_.isValid()) {
        shown_.start();
        poll_->start();
        QTimer::singleShot(0, this, &FramePlacement::lookForFrame);
    }
    return QObject::eventFilter(watched, event);
}

void FramePlacement::lookForFrame() {
    QWindow* handle = window_.windowHandle();
    if (settled_ || handle == nullptr || window_.windowState() != Qt::WindowNoState) {
        return;
    }
    const QMargins margins = handle->frameMargins();
    if (!margins.isNull()) {
        margins_ = margins;
        poll_->stop();
        // The frame stays where it is; the client area gives up the room the frame takes.
        window_.resize(std::max(1, clampToInt(std::int64_t{placed_.right} - placed_.left -
                                              margins.left() - margins.right())),
                       std::max(1, clampToInt(std::int64_t{placed_.bottom} - placed_.top -
                                              margins.top() - margins.bottom())));
        settled_ = true;
    } else if (shown_.elapsed() > kFrameWaitMs) {
        // No window manager, or one without frames: the client area is the whole rectangle.
        poll_->stop();
        settled_ = true;
    }
}

WindowRect FramePlacement::normalOuterRect() const {
    const QWindow* handle = window_.windowHandle();
    if (handle == nullptr || (!settled_ && !handle->frameMargins().isNull())) {
        // Not shown, or a frame is being added around the client area right now: the window
        // stands where it was put.
        return placed_;
    }
    if (window_.windowState() == Qt::WindowNoState) {
        return toWindowRect(handle->frameGeometry());
    }
    const QRect inner =
        window_.normalGeometry().isValid() ? window_.normalGeometry() : window_.geometry();
    return toWindowRect(inner.marginsAdded(margins_));
}

}  // namespace quelfin
