#include "xsession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace guitest {

namespace {

// Starts argv[0] from PATH with its output thrown away and keepFd (if not -1) left open; the
// child's id, or -1.
pid_t spawn(std::vector<std::string> args, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) {
            ::close(fd);
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void end(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

}  // namespace

XSession::XSession() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return;
    }
    // The child keeps the write end open across exec.
    const int writeEnd = ::fcntl(fds[1], F_DUPFD, 10);
    ::close(fds[1]);
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp"},
                    writeEnd);
    ::close(writeEnd);
    std::string number;
    for (pollfd p{fds[0], POLLIN, 0}; ::poll(&p, 1, 10000) > 0;) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (server_ < 0 || number.empty()) {
        end(server_);
        error_ = "Xvfb did not start";
        return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    // The session has no bus of its own, and the program must not reach the user's.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    manager_ = spawn({"openbox", "--sm-disable"});
    // Ready once it names itself on the root window, as the window manager standard says.
    for (int waited = 0; manager_ > 0 && waited < 10000; waited += 20) {
        int status = 0;
        if (::waitpid(manager_, &status, WNOHANG) != 0) {
            manager_ = -1;
            break;
        }
        if (managerRunning()) {
            return;
        }
        ::usleep(20000);
    }
    end(manager_);
    error_ = "openbox did not start (scripts/install-deps installs it)";
}

bool XSession::managerRunning() {
    FILE* xprop = ::popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
    if (xprop == nullptr) {
        return false;
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, xprop) != nullptr) {
        out += buffer;
    }
    ::pclose(xprop);
    return out.find("window id") != std::string::npos;
}

XSession::~XSession() {
    end(manager_);
    end(server_);
}

}  // namespace guitest
