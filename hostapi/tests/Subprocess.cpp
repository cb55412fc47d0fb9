/*
 * Runs a program in a child process with pipes on its three standard streams. One poll loop feeds
 * its input and reads both outputs, so neither side blocks on a full pipe. The loop ends when both
 * output pipes reach end of file or the deadline passes, and then the child is killed. Afterwards
 * the child is reaped and its exit code or signal recorded.
 */
#include "Subprocess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

SubprocessResult runProgram(const std::vector<std::string>& argv, const std::string& input, int timeoutMs,
                            std::function<void(pid_t)> onFirstOutput) {
    SubprocessResult result;
    int in[2], out[2], err[2];
    // Close-on-exec pipes reach the program only through the dup2 copies on 0, 1 and 2. If a pipe
    // cannot be made, the default result with exit code -1 is returned.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // A test started in the background may have these ignored, and the test ignores SIGPIPE; the
        // program gets them as a user's would.
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Exit code 127 reports that the program could not be started.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // With SIGPIPE ignored, a write to a child that has exited returns an error instead of ending
    // the test.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // With no input, the child's stdin is closed at once so it sees end of file.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // poll skips a descriptor of -1, which is how closed streams drop out of the loop.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (!outOpen)
            fds[0].fd = -1;
        if (!errOpen)
            fds[1].fd = -1;
        // A failed poll, such as one interrupted by a signal, retries with the time that is left.
        if (poll(fds, 3, static_cast<int>(left)) < 0)
            continue;
        char buf[4096];
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd >= 0 && fds[k].revents) {
                const ssize_t n = read(fds[k].fd, buf, sizeof buf);
                // A read of 0 at end of file, or a failed read, marks that stream closed.
                if (n > 0) {
                    (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
                    // The callback runs once, after the first piece of standard output arrives.
                    if (k == 0 && onFirstOutput) {
                        onFirstOutput(pid);
                        onFirstOutput = nullptr;
                    }
                } else
                    (k == 0 ? outOpen : errOpen) = false;
            }
        }
        if (in[1] >= 0 && fds[2].revents) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Once all input is written, or a write fails, stdin is closed so the child sees end
            // of file.
            if (n < 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // waitpid has no deadline, so a child that closed its output but keeps running is waited for
    // without limit.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
