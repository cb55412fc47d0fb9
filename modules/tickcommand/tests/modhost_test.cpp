// The tick command library run by the module host program: clock ticks, the property from the
// command line, and its state saved to a file and restored in a later run.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct HostRun {
    int status = -1;
    std::string output;
};

// Runs modhost with the library and args; collects standard output until it ends (bounded).
HostRun modhost(std::vector<std::string> args) {
    args.insert(args.begin(), {MODHOST_PROGRAM, "--lib", TICKCOMMAND_LIBRARY});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    HostRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, MODHOST_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return run;
    }
    char buffer[4096];
    for (int waited = 0; waited < 600;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
            ++waited;
            continue;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    kill(pid, SIGKILL); // no effect once it has ended on its own
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ModhostTick, ClockTicksPublishTheCommand) {
    const HostRun run = modhost({"--set", "command=pan 5", "--clock", "tick:2", "--ticks", "3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "result = pan 5\nresult = pan 5\nresult = pan 5\n");
}

TEST(ModhostTick, IntegerInputs) {
    const HostRun run =
        modhost({"--set", "command=go", "--int", "0=0", "--int", "0=-3", "--int", "0=0", "--int", "0=9"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "result = go\nresult = go\n");
}

TEST(ModhostTick, SavedStateAndFace) {
    const TempFolder temp("tickcommand-run");
    ASSERT_TRUE(temp.ok());
    const std::string& dir = temp.dir();
    const HostRun save =
        modhost({"--set", "command=zoom 2", "--save", dir + "/state.json", "--svg", dir + "/face.svg"});
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(save.output, "");
    EXPECT_NE(readFile(dir + "/face.svg").find(">zoom 2<"), std::string::npos);

    const HostRun load = modhost(
        {"--load", dir + "/state.json", "--clock", "0:2", "--ticks", "2", "--svg", dir + "/face2.svg"});
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.output, "result = zoom 2\nresult = zoom 2\n");
    EXPECT_EQ(readFile(dir + "/face2.svg"), readFile(dir + "/face.svg"));

    const HostRun fresh = modhost({"--svg", dir + "/face3.svg"});
    EXPECT_EQ(fresh.status, 0);
    EXPECT_NE(readFile(dir + "/face3.svg").find(">ZellTime<"), std::string::npos);

    // Only "command" is offered.
    EXPECT_EQ(modhost({"--set", "label=x"}).status, 1);

    // A number, bytes or another object where the command's text belongs is not saved back as an
    // empty command.
    const std::string wrong = dir + "/wrong.json";
    for (const std::string value :
         {"42", R"({"class":"JBlock","bytes":[104,105]})", R"({"class":"X","content":{}})"}) {
        const std::string wrongState =
            R"({"class":"JZellTimeCommandObj","content":{"command":)" + value + "}}";
        std::ofstream(wrong) << wrongState;
        const HostRun run = modhost({"--load", wrong, "--clock", "0:2", "--ticks", "2", "--save", wrong});
        EXPECT_EQ(run.status, 1) << value;
        EXPECT_EQ(run.output, "") << value;
        EXPECT_EQ(readFile(wrong), wrongState);
    }
    // Text saved as bytes, as a command that is not UTF-8 is, is still text.
    std::ofstream(wrong)
        << R"({"class":"JZellTimeCommandObj","content":{"command":{"class":"JString","bytes":[104,105]}}})";
    const HostRun text = modhost({"--load", wrong, "--clock", "0:2", "--ticks", "1"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, "result = hi\n");
}

} // namespace
