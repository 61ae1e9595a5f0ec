#pragma once
// The real game executable as a child process: arguments in, automation lines over pipes,
// answers read with a time limit so a stuck game fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace skins::testing {

class GameProcess {
public:
    explicit GameProcess(std::vector<std::string> args, bool pipes = true) {
        int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
        // Close-on-exec: a second game started later must not hold this one's pipe ends
        // (its input would then never reach end-of-file). dup2 clears the flag on 0 and 1.
        if (pipes && (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (pipes) {
            posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
            posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
            posix_spawn_file_actions_addclose(&fa, to_child[1]);
            posix_spawn_file_actions_addclose(&fa, from_child[0]);
        }
        args.insert(args.begin(), SKINS_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, SKINS_EXE, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (pipes) {
            close(to_child[0]);
            close(from_child[1]);
            in_ = to_child[1];
            out_ = from_child[0];
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    void send(const std::string& line) {
        std::string l = line + "\n";
        if (in_ >= 0) (void)!write(in_, l.data(), l.size());
    }
    // The next answer line; empty after `timeout` or at the end of the output.
    std::string read_line(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Everything it writes until it closes its output (or `timeout`).
    std::string read_all(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return std::exchange(buffer_, std::string());
    }
    nlohmann::json ask(const std::string& line) {
        send(line);
        return nlohmann::json::parse(read_line(), nullptr, false);
    }
    // A command as JSON; the answer (discarded JSON when there was none).
    nlohmann::json ask(const nlohmann::json& command) { return ask(command.dump()); }
    nlohmann::json ask(const char* line) { return ask(std::string(line)); }

    // The QA commands (docs/automation.md), one line each in a test. Levers need --demo and
    // answer the player's record ("player") or what they made ("item", "withdrawals").
    nlohmann::json demo(const std::string& lever, nlohmann::json args = nlohmann::json::object()) {
        args["cmd"] = "demo";
        args["lever"] = lever;
        return ask(args);
    }
    nlohmann::json give_money(double dollars) { return demo("money", {{"amount", dollars}}); }
    nlohmann::json give_credits(long long credits) { return demo("credits", {{"amount", credits}}); }
    nlohmann::json give_experience(long long points) { return demo("experience", {{"amount", points}}); }
    // {"skin_id": N}, or {"rarity": "legendary"} and/or {"kind": "Rifle"}.
    nlohmann::json give_skin(nlohmann::json pick) { return demo("skin", std::move(pick)); }
    nlohmann::json seed_withdrawals(const std::string& status, int count = 1, nlohmann::json pick = nlohmann::json::object()) {
        pick["status"] = status;
        pick["count"] = count;
        return demo("withdrawals", std::move(pick));
    }
    nlohmann::json set_problem_chance(int percent) { return demo("problem_chance", {{"percent", percent}}); }
    nlohmann::json move_server_clock(double seconds) { return demo("clock", {{"seconds", seconds}}); }
    // The server's record of the current player (no "Code"); null when the lever failed.
    nlohmann::json player() { return demo("player").value("player", nlohmann::json()); }
    std::string base_url() { return demo("server").value("base_url", std::string()); }
    // The clips played since the last call.
    std::vector<std::string> sounds() { return ask(R"({"cmd":"sounds"})").value("clips", std::vector<std::string>{}); }
    std::string clipboard() { return ask(R"({"cmd":"clipboard"})").value("text", std::string()); }
    nlohmann::json ads() { return ask(R"({"cmd":"ads"})"); }
    // A label's text without markup ("" when the object is missing or has no label).
    std::string label(const std::string& path) {
        return ask(nlohmann::json{{"cmd", "state"}, {"path", path}}).value("plain_text", std::string());
    }
    nlohmann::json idle(double max_seconds = 30) { return ask(nlohmann::json{{"cmd", "idle"}, {"max_seconds", max_seconds}}); }

    // Ends it at once with SIGKILL, as a phone ends an app (no cleanup runs), and reaps it.
    void kill_now() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
    }

    // Closes its input and waits for the exit code (-1 when it did not exit normally).
    int wait() {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

}  // namespace skins::testing
