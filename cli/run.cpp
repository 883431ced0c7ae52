// quelfin-convert's whole run: the command line parsed, then each file converted, scrambled or
// recovered, the failures reported.

#include "run.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/sink.h"
#include "options.h"
#include "pipeline.h"
#include "platform/file.h"
#include "platform/fileerror.h"
#include "platform/recovery.h"
#include "scramble/cryptfile.h"
#include "version.h"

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
    if (isBrokenPipe(e)) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    if (!e.recoveryPath().empty()) {
        std::fprintf(stderr,
                     "%s: the complete new content of '%s' is kept in '%s'; the next run on the "
                     "file, or %s --recover, finishes the rewrite\n",
                     kProgram, e.path().c_str(), e.recoveryPath().c_str(), kProgram);
    }
}

void reportRecovered(const std::string& path) {
    std::fprintf(stderr, "%s: '%s': finished the interrupted rewrite of an earlier run\n", kProgram,
                 path.c_str());
}

File openInput(const std::string& path) {
    if (path == "-") {
        return File::borrow(0, kStdin);
    }
    // Read without a lock, as any filter reads; every file written is locked. A rewrite of it
    // that an earlier run left unfinished is finished first.
    File input = File::open(path, OpenMode::Read, OpenOptions{.lock = false});
    if (recoverBeforeReading(input)) {
        reportRecovered(path);
    }
    return input;
}

int convertOne(const Options& options) {
    const std::vector<Step> steps = resolveSteps(options);
    try {
        File input = openInput(options.input);
        if (options.output == "-") {
            File out = File::borrow(1, kStdout);
            FileSink sink(out);
            convertStream(steps, input, sink);
        } else if (options.output == options.input) {
            input.close();
            convertInPlace(steps, options.output);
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
int convertEachInPlace(const Options& options) {
    const std::vector<Step> steps = resolveSteps(options);
    int status = 0;
    for (const std::string& path : options.files) {
        try {
            convertInPlace(steps, path);
        } catch (const FileError& e) {
            report(e);
            status = 1;
        }
    }
    return status;
}

int scrambleEach(const Options& options) {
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

// Finishes every interrupted rewrite in place of the caller's.
int recoverAll() {
    int status = 0;
    for (const RewriteRecord& record : listRewrites()) {
        try {
            recover(record);
            reportRecovered(record.target);
        } catch (const FileError& e) {
            report(e);
            std::fprintf(stderr, "%s: the new content of %s stays in %s\n", kProgram,
                         quotedName(record.target).c_str(), quotedName(record.content).c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

namespace quelfin::cli {

int runConvert(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 2;
    }
    // A closed pipe on standard output becomes EPIPE from write, handled above; a write past the
    // file-size limit fails with EFBIG like any other write.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    switch (options.action) {
        case Action::Help:
            std::fputs(usageText(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Action::Version:
            std::printf("%s (Quelfin) %s\n", kProgram, kVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Action::Convert:
            return convertOne(options);
        case Action::InPlace:
            return convertEachInPlace(options);
        case Action::Scramble:
        case Action::Restore:
            return scrambleEach(options);
        case Action::Recover:
            return recoverAll();
    }
    return 0;
}

}  // namespace quelfin::cli
