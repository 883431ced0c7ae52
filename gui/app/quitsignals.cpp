#include "app/quitsignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>

#include "app/guishell.h"
#include "app/mainframe.h"
#include "app/progressmeter.h"

namespace quelfin {

namespace {

// The handler's only work: one byte into a socket pair that the event loop watches.
int g_pipe[2] = {-1, -1};

extern "C" void noteQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void quit(CMainFrame& frame, QTimer& closer) {
    frame.shell().progressMeter().cancelForQuit();
    // Every dialog, box and nested one that a cancelled command still opens, until the command
    // is over; then the window closes as the user closes it.
    QObject::connect(&closer, &QTimer::timeout, &frame, [&frame, &closer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        if (!frame.commandRunning()) {
            closer.stop();
            frame.close();
        }
    });
    closer.start(20);
}

}  // namespace

void endOnQuitSignals(CMainFrame& frame) {
    if (g_pipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &frame);
    auto* closer = new QTimer(&frame);
    QObject::connect(notifier, &QSocketNotifier::activated, &frame, [&frame, closer] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (!closer->isActive()) {
            quit(frame, *closer);
        }
    });
    struct sigaction action {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace quelfin
