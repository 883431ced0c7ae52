/*
 * Runs a program as a child process whose standard streams are files in a private temporary
 * directory, so no pipe can fill up and block either side. start() prepares input, arguments,
 * environment and descriptors, then forks and execs. finish() waits for the child and then reads
 * the files back, so the Started value that owns the directory has to outlive the child.
 */
#include "cli/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempdir.h"

extern char** environ;

namespace quelfin::cli {

using test::readFile;

Started start(const Args& args, const RunOptions& o) {
    Started s;
    s.io = std::make_unique<test::TempDir>();
    s.stdoutPath = o.stdoutPath.empty() ? s.io->file("stdout") : o.stdoutPath;
    s.stderrPath = s.io->file("stderr");
    s.captureStdout = o.stdoutPath.empty();
    const std::string in = s.io->write("stdin", o.stdinData);

    // Everything the child needs is made before the fork: between fork and exec it only makes
    // system calls, so a lock another thread held at the fork cannot stop it.
    std::vector<std::string> argv = {o.program.empty() ? QUELFIN_CONVERT : o.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + o.configHome};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    // The pointers reach into the strings themselves, so neither vector may change between here
    // and execve(). The null at the end marks where the list stops.
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings) {
            p.push_back(s.data());
        }
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> cargv = pointers(argv);
    std::vector<char*> cenv = pointers(env);
    const int fd0 = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int fd1 = ::open(s.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int fd2 = ::open(s.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    s.pid = ::fork();
    if (s.pid == 0) {
        ::dup2(fd0, 0);
        ::dup2(fd1, 1);
        ::dup2(fd2, 2);
        // This runs after the standard streams are in place, so the hook can put another
        // descriptor over one of them.
        if (o.inChild) {
            o.inChild();
        }
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    ::close(fd0);
    ::close(fd1);
    ::close(fd2);
    return s;
}

Result finish(Started& s) {
    Result r;
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    // A child ended by signal 9 gives 137, and one whose execve() failed gives 127.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (s.captureStdout) {
        r.out = readFile(s.stdoutPath);
    }
    r.err = readFile(s.stderrPath);
    return r;
}

Result run(const Args& args, const RunOptions& o) {
    Started s = start(args, o);
    return finish(s);
}

}  // namespace quelfin::cli
