// Runs a built program the way a batch job would: in a given directory, with standard input
// from /dev/null and in a session of its own, so that it has no controlling terminal and
// cannot draw on the developer's screen. Standard output, standard error and the exit status
// come back for the test to check.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int exitStatus = -1;  // the exit code, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

// Runs `body` in a new process set up that way; what it returns is the exit status. For the
// library's own functions run as a whole program (the fault tests).
inline ProgramResult runInNewProcess(const std::string& directory,
                                     const std::function<int()>& body) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
    pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::setsid();
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {devNull, outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::_exit(body());
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProgramResult result;
    // Both pipes are drained together, so a program that fills one cannot stall on it.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// `inChild` runs in the new process just before the program starts (to set limits, say).
inline ProgramResult runWithoutTerminal(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::string& directory,
                                        const std::function<void()>& inChild = {}) {
    return runInNewProcess(directory, [&] {
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        return 127;
    });
}
