#pragma once
// A private X server with a window manager, for the tests that need real frames: Xvfb on a
// display number it picks itself (-displayfd, so parallel runs never meet) and openbox on it.

#include <sys/types.h>
#include <string>

namespace guitest {

class XSession {
public:
    // Starts Xvfb (1280x1024) and sets DISPLAY to it, then starts openbox and waits until it
    // manages windows; see serverRunning() and error().
    XSession();
    // Ends openbox and the server.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when Xvfb could not start: the tests that need it skip.
    bool serverRunning() const { return server_ > 0; }
    // Empty when both run; else why not.
    const std::string& error() const { return error_; }

private:
    static bool managerRunning();

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string error_;
};

}  // namespace guitest
