// quelfin-convert: the desktop program's conversions and scrambling on the command line.

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "scramble/cryptfile.h"
#include "tools/quelfin-convert/options.h"
#include "tools/quelfin-convert/pipeline.h"
#include "workspace/platform/file.h"
#include "workspace/platform/fileerror.h"
#include "workspace/platform/stream.h"

namespace {

using namespace quelfin;
using namespace quelfin::cli;

constexpr const char* kProgram = "quelfin-convert";
constexpr const char* kStdin = "standard input";
constexpr const char* kStdout = "standard output";

// A reader closed the pipe: the output is not wanted any more, which is no failure to report.
bool isBrokenPipe(const FileError& e) {
    return e.error() == EPIPE && e.path() == kStdout;
}

void report(const FileError& e) {
    if (!isBrokenPipe(e)) {
        std::fprintf(stderr, "%s: cannot %s '%s': %s\n", kProgram, fileOpName(e.op()),
                     e.path().c_str(), e.reason().c_str());
    }
}

File openInput(const std::string& path) {
    if (path == "-") {
        return File::borrow(0, kStdin);
    }
    // Read without a lock, as any filter reads; every file written is locked (AtomicFile).
    return File::open(path, OpenMode::Read, OpenOptions{.lock = false});
}

int convert(const Options& options) {
    const std::vector<Step> steps = resolveSteps(options);
    try {
        File input = openInput(options.input);
        if (options.output == "-") {
            File out = File::borrow(1, kStdout);
            FileSink sink(out);
            convertStream(steps, input, sink);
        } else {
            convertToFile(steps, input, options.output);
        }
    } catch (const FileError& e) {
        report(e);
        return 1;
    }
    return 0;
}

// Each file on its own: a failure is reported and leaves that file as it was; the others are
// still done.
int convertInPlace(const Options& options) {
    const std::vector<Step> steps = resolveSteps(options);
    int status = 0;
    for (const std::string& path : options.files) {
        try {
            File input = openInput(path);
            if (!S_ISREG(input.status().st_mode)) {
                // A device or a pipe has no content to replace.
                throw FileError(FileOp::Open, path, ENOTSUP);
            }
            convertToFile(steps, input, path);
        } catch (const FileError& e) {
            report(e);
            status = 1;
        }
    }
    return status;
}

int scramble(const Options& options) {
    int status = 0;
    for (const std::string& path : options.files) {
        try {
            scrambleFile(path, options.number, options.action == Action::Scramble);
        } catch (const FileError& e) {
            report(e);
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 2;
    }
    // A closed pipe on standard output becomes EPIPE from write, handled above.
    std::signal(SIGPIPE, SIG_IGN);
    switch (options.action) {
        case Action::Help:
            std::fputs(usageText(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Action::Convert:
            return convert(options);
        case Action::InPlace:
            return convertInPlace(options);
        case Action::Scramble:
        case Action::Restore:
            return scramble(options);
    }
    return 0;
}
