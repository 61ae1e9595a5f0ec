// The executable: its first output line, its help text, and a clean stop on SIGTERM.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The macro must be defined as a string when this is compiled; spawn uses the path both as the
// program to run and as its argv[0].
std::string executable() { return SKINS_SERVER_EXECUTABLE; }

// A pid of -1 or a null stream means the spawn failed. Otherwise the test that holds it must reap
// the pid with wait_exit and close the stream.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Runs the executable with its standard output going into a pipe whose read end the parent gets as
// a stream. Standard error is not redirected, so messages there stay out of what the tests read.
Child spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        // Once standard output is a copy of the write end, both original descriptors go, so the
        // pipe closes exactly when the child's output does.
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        std::string exe = executable();
        argv.push_back(exe.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the test program's exit handlers and buffered
        // output, which fork copied, and 127 differs from the 0 and 2 the tests expect.
        _exit(127);
    }
    // While the parent held a write end, reading would never reach end of file and the help test
    // would wait forever.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Keeps the newline, so a blank line comes back as "\n" and an empty string means end of file or
// no stream.
std::string read_line(FILE* in) {
    char buffer[512];
    if (!in || !std::fgets(buffer, sizeof buffer, in)) return {};
    return buffer;
}

// Blocks until the child ends. Death by a signal gives -1, so it cannot pass for a clean exit
// code.
int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerExecutable, PrintsBaseUrlFirstServesAndStopsOnSigterm) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/skins-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    Child child = spawn({"--port", "0", "--db", dir + "/s.db", "--seed", "3", "--log-level", "error"});
    ASSERT_GT(child.pid, 0);
    // Waiting for this line also holds back the first request until the server has announced its
    // port.
    std::string line = read_line(child.out);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/skins/api/\n)"))) << line;

    httplib::Client client("127.0.0.1", std::stoi(match[1]));
    auto res = client.Get("/skins/api/v11/settings.php");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Without a handler SIGTERM would kill the process and wait_exit would give -1; 0 shows that
    // it ended by itself.
    kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_exit(child.pid), 0);
    std::fclose(child.out);
    EXPECT_TRUE(std::filesystem::exists(dir + "/s.db"));
    std::filesystem::remove_all(dir);
}

TEST(ServerExecutable, LeversAnswerAndTheClockMovesAreKeptBesideTheDatabase) {
    char pattern[] = "/tmp/skins-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    Child child = spawn({"--db", dir + "/s.db", "--log-level", "error", "--levers"});
    ASSERT_GT(child.pid, 0);
    std::string line = read_line(child.out);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/skins/api/\n)"))) << line;
    httplib::Client client("127.0.0.1", std::stoi(match[1]));
    auto moved = client.Post("/skins/levers", R"({"lever":"clock","seconds":90})", "application/json");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 200) << moved->body;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_exit(child.pid), 0);
    std::fclose(child.out);
    // Read after the exit: the lever was given 90 seconds and the file holds milliseconds, 90 *
    // 1000 = 90000.
    std::ifstream kept(dir + "/s.db.clock-offset");
    long long offset = 0;
    EXPECT_TRUE(kept >> offset);
    EXPECT_EQ(offset, 90'000);
    std::filesystem::remove_all(dir);
}

TEST(ServerExecutable, HelpNamesEveryOptionAndTheNetworkCaveat) {
    Child child = spawn({"--help"});
    // The output is drained to its end before the wait, so a long help text cannot fill the pipe
    // and block the child.
    std::string text, line;
    while (!(line = read_line(child.out)).empty()) text += line;
    EXPECT_EQ(wait_exit(child.pid), 0);
    std::fclose(child.out);
    for (const char* option : {"--host", "--port", "--db", "--seed", "--log-level", "--problem-chance", "--public-url", "--workers", "--levers"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos);
    EXPECT_NE(text.find("hostile networks"), std::string::npos);
}

TEST(ServerExecutable, BadOptionsExitWithUsageError) {
    // Each entry has an option and a value, which the failure message relies on when it prints
    // args[1].
    for (std::vector<std::string> args : {std::vector<std::string>{"--port", "70000"},
                                          std::vector<std::string>{"--port", "-1"},
                                          std::vector<std::string>{"--seed", "x"},
                                          std::vector<std::string>{"--log-level", "loud"},
                                          std::vector<std::string>{"--public-url", "ftp://game.example/"},
                                          std::vector<std::string>{"--public-url", "https://game.example/\"x"},
                                          std::vector<std::string>{"--workers", "0"},
                                          std::vector<std::string>{"--nope", "1"}}) {
        Child child = spawn(args);
        // Empty here means the output closed with nothing written, so no base URL was announced.
        EXPECT_EQ(read_line(child.out), "");
        EXPECT_EQ(wait_exit(child.pid), 2) << args[0] << " " << args[1];
        std::fclose(child.out);
    }
}

}  // namespace
