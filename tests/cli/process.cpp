#include "cli/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempdir.h"

namespace quelfin::cli {

using test::readFile;
using test::TempDir;

Result run(const Args& args, const RunOptions& o) {
    TempDir io;
    const std::string in = io.write("stdin", o.stdinData);
    const std::string out = o.stdoutPath.empty() ? io.file("stdout") : o.stdoutPath;
    const std::string err = io.file("stderr");
    std::vector<std::string> argv = {o.program.empty() ? QUELFIN_CONVERT : o.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd0 = ::open(in.c_str(), O_RDONLY);
        const int fd1 = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fd2 = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd0, 0);
        ::dup2(fd1, 1);
        ::dup2(fd2, 2);
        ::setenv("XDG_CONFIG_HOME", o.configHome.c_str(), 1);
        if (o.inChild) {
            o.inChild();
        }
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    Result r;
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.maxRssKb = usage.ru_maxrss;
    if (o.stdoutPath.empty()) {
        r.out = readFile(out);
    }
    r.err = readFile(err);
    return r;
}

}  // namespace quelfin::cli
