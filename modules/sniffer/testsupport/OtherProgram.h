#pragma once
// Another program working on the same files as the sniffer, for the tests: a child process of the
// test that runs one function and ends with its result as exit status.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

class OtherProgram {
  public:
    // `body` runs in the child, which has only the calling thread: it may make only calls that are
    // safe after a fork (plain system calls).
    template <class Body> explicit OtherProgram(Body&& body) : pid_(::fork()) {
        if (pid_ == 0) {
            ::_exit(std::forward<Body>(body)());
        }
    }
    // One still running is killed: a test that failed halfway leaves nothing behind.
    ~OtherProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // True once it has ended (and then it is reaped), without waiting.
    bool ended() { return reap(WNOHANG); }
    // Waits for its end; its exit status, 128 + the signal that killed it, or -1 when none ran.
    int wait() {
        reap(0);
        return status_;
    }

  private:
    bool reap(int options) {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, options) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
        }
        return pid_ <= 0;
    }

    pid_t pid_;
    int status_ = -1;
};
