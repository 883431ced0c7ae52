#pragma once
// quelfin-convert run as a child process, with its standard streams captured.

#include <functional>
#include <string>
#include <vector>

namespace quelfin::cli {

using Args = std::vector<std::string>;

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long maxRssKb = 0;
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

// Runs the tool with args; standard input from stdinData, standard output and error captured.
Result run(const Args& args, const RunOptions& o);

}  // namespace quelfin::cli
