/*
 * Keeps the window alive during a long command and lets the user cancel it. The work calls
 * report(), which at intervals handles the waiting events, shows the progress in pane 0 beside a
 * cancel button once enough time has passed, and throws Cancelled when asked to stop. An event
 * filter swallows other input meanwhile. end() takes filter, button and text away again, and the
 * destructor calls it too.
 */
#include "app/progressmeter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "widgets/statuspanes.h"
#include "workspace/shell.h"

namespace quelfin {

namespace {

QString megabytes(std::uint64_t bytes) {
    // Rounded to the nearest: 1499999 gives 1 and 1500000 gives 2.
    return QString::number((bytes + 500000) / 1000000);
}

// The input that would start another command or change the window while one runs.
bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString progressText(std::uint64_t done, std::uint64_t total) {
    // Short enough for pane 0 beside the button in the smallest window.
    return megabytes(done) + QStringLiteral(" / ") + megabytes(total) + QStringLiteral(" MB");
}

ProgressMeter::Timing& ProgressMeter::timing() {
    static Timing t;
    return t;
}

std::function<void(std::uint64_t, std::uint64_t)>& ProgressMeter::observer() {
    static std::function<void(std::uint64_t, std::uint64_t)> o;
    return o;
}

ProgressMeter::ProgressMeter(StatusPanes& panes) : panes_(panes) {}

ProgressMeter::~ProgressMeter() {
    end();
}

void ProgressMeter::begin() {
    active_ = true;
    shown_ = false;
    cancelled_ = false;
    started_.start();
    // With no valid time, the first report() handles events without waiting for the interval.
    sincePump_.invalidate();
}

void ProgressMeter::end() {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    if (shown_) {
        shown_ = false;
        if (button_ != nullptr) {
            button_->hide();
        }
        panes_.setText(0, prompt_, true);
    }
    active_ = false;
    cancelled_ = false;
}

void ProgressMeter::report(std::uint64_t done, std::uint64_t total) {
    if (!active_) {
        begin();
    }
    if (observer()) {
        observer()(done, total);
    }
    if (quitting_) {
        throw Cancelled{};
    }
    // A report within the interval ends here, so frequent calls cost little; the observer above
    // has still been told.
    if (sincePump_.isValid() && sincePump_.elapsed() < timing().pumpEvery.count()) {
        return;
    }
    // The filter must be in place before processEvents() below, or a waiting key or click could
    // start another command.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    if (!shown_ && started_.elapsed() >= timing().showAfter.count()) {
        show();
    }
    if (shown_) {
        panes_.setText(0, progressText(done, total), true);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Started after the events, so the time they took does not count towards the interval. The
    // filter or the button may set cancelled_ while they run, which is why it is tested next.
    sincePump_.start();
    if (cancelled_) {
        throw Cancelled{};
    }
}

void ProgressMeter::show() {
    shown_ = true;
    // Kept so that end() can put the old text back.
    prompt_ = panes_.pane(0)->text();
    if (button_ == nullptr) {
        button_ = new QPushButton(QStringLiteral("中止 (Esc)"), &panes_.bar());
        button_->setObjectName(QStringLiteral("IDCANCEL"));
        button_->setFocusPolicy(Qt::NoFocus);
        connect(button_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
        panes_.bar().insertPermanentWidget(1, button_);  // before pane 1
    }
    button_->show();
}

bool ProgressMeter::isButton(QObject* watched) const {
    for (QObject* o = watched; o != nullptr; o = o->parent()) {
        if (o == button_) {
            return true;
        }
    }
    return false;
}

bool ProgressMeter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!isUserInput(type) || (button_ != nullptr && isButton(watched) && type != QEvent::Close)) {
        return false;
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelled_ = true;
    }
    // Swallowing the event is not enough: a close event starts out accepted, and ignore() tells Qt
    // to keep the window open.
    if (type == QEvent::Close) {
        event->ignore();
    }
    return true;
}

}  // namespace quelfin
