#pragma once
// quelfin-convert run as a child process, with its standard streams captured.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace quelfin::cli {

using Args = std::vector<std::string>;

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunOptions {
    RunOptions(std::string input, std::string config)
        : stdinData(std::move(input)), configHome(std::move(config)) {}
    std::string stdinData;
    std::string configHome;         // XDG_CONFIG_HOME of the child
    std::string stdoutPath;         // instead of capturing standard output
    std::function<void()> inChild;  // run in the child before exec
    std::string program;            // the program to run; quelfin-convert when empty
};

// A child started and not yet waited for.
struct Started {
    pid_t pid = -1;
    std::unique_ptr<test::TempDir> io;  // its standard input, output and error
    std::string stdoutPath, stderrPath;
    bool captureStdout = true;
};

// Starts the tool with args; standard input from stdinData, standard output and error captured.
// o.inChild runs between fork and exec, so it must only make system calls.
Started start(const Args& args, const RunOptions& o);
// Waits for the child and collects what it wrote.
Result finish(Started& started);
// start() and finish().
Result run(const Args& args, const RunOptions& o);

}  // namespace quelfin::cli
