// quelfin-convert's whole run: the command line parsed, then each file converted, scrambled or
// recovered, the failures reported.

#include "run.h"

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
                     "%s: the complete new content of %s is kept in %s; %s --recover finishes "
                     "the rewrite where it can\n",
                     kProgram, quotedName(e.path()).c_str(), quotedName(e.recoveryPath()).c_str(),
                     kProgram);
    }
}

File openInput(const std::string& path) {
    if (path == "-") {
        return File::borrow(0, kStdin);
    }
    // Read without a lock, as any filter reads; every file written is locked. A file whose
    // rewrite in place was interrupted is not read: its content is no text anyone wrote.
    File input = File::open(path, OpenMode::Read, OpenOptions{.lock = false});
    refuseInterrupted(input);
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

// One line about a record: its file, its state and where its new content is.
void describeRecord(std::FILE* out, const RewriteRecord& r, RewriteState state) {
    std::fprintf(out, "%s: %s: %s; its new content is in %s\n", kProgram,
                 quotedName(r.target.empty() ? r.path : r.target).c_str(), stateName(state),
                 quotedName(r.path).c_str());
}

// Finishes every interrupted rewrite in place of the caller's that can be; lists the others.
int recoverAll() {
    dropStaleIndexEntries();
    int status = 0;
    for (const RewriteRecord& record : listRewrites()) {
        try {
            const RecoverResult done = recover(record);
            if (finishable(done.state)) {
                std::fprintf(stderr, "%s: %s: finished the interrupted rewrite\n", kProgram,
                             quotedName(record.target).c_str());
            } else if (done.state == RewriteState::Gone) {
                std::fprintf(stderr, "%s: %s is gone; its new content is kept in %s\n", kProgram,
                             quotedName(record.target).c_str(), quotedName(done.kept).c_str());
                status = 1;
            } else {
                describeRecord(stderr, record, done.state);
                status = 1;
            }
        } catch (const FileError& e) {
            report(e);
            describeRecord(stderr, record, RewriteState::Unreachable);
            status = 1;
        }
    }
    return status;
}

// Lists the interrupted rewrites on standard output, changing nothing.
int listAll() {
    for (const RewriteRecord& record : listRewrites()) {
        const std::string& name = record.target.empty() ? record.path : record.target;
        std::printf("%s\t%s\t%s\n", quotedName(name).c_str(), stateName(lookAt(record)),
                    quotedName(record.path).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Drops the records of each file: a file with an interrupted rewrite (any of its names), the
// recorded path of one that is gone, or a recovery file itself.
int dropEach(const Options& options) {
    int status = 0;
    const std::vector<RewriteRecord> all = listRewrites();
    for (const std::string& path : options.files) {
        std::vector<RewriteRecord> drop;
        const std::optional<FileIdentity> named = identityAt(path);
        std::string absolute = path;
        if (!absolute.empty() && absolute[0] != '/') {
            absolute = workingFolder() + '/' + path;
        }
        for (const RewriteRecord& r : all) {
            const bool isRecovery = named && named->device == r.device && named->inode == r.inode;
            const bool isTarget =
                named && named->device == r.targetDevice && named->inode == r.targetInode;
            if (isRecovery || isTarget || (!named && r.target == absolute)) {
                drop.push_back(r);
            }
        }
        if (named && named->regular && drop.empty()) {
            try {
                File file = File::open(path, OpenMode::Read, OpenOptions{.lock = false});
                drop = rewritesOf(file);
            } catch (const FileError&) {
            }
        }
        if (drop.empty()) {
            std::fprintf(stderr, "%s: %s has no interrupted rewrite\n", kProgram,
                         quotedName(path).c_str());
            status = 1;
        }
        for (const RewriteRecord& r : drop) {
            dropRewrite(r);
            std::fprintf(stderr, "%s: %s: dropped the interrupted rewrite and deleted %s\n",
                         kProgram, quotedName(r.target).c_str(), quotedName(r.path).c_str());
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
            switch (options.recover) {
                case RecoverMode::List:
                    return listAll();
                case RecoverMode::Drop:
                    return dropEach(options);
                case RecoverMode::Finish:
                    break;
            }
            return recoverAll();
    }
    return 0;
}

}  // namespace quelfin::cli
