// The start as a player sees it, on the real clock, demo server included: from the moment the
// process is started to its first frame on screen (the loading screen), and to the main screen
// uncovered (the loading overlay gone, the dimmer faded out), for a first start (a new data
// folder: the server makes its content) and a returning one. The game reports both moments
// through SKINS_START_MARKS_FD; this program times them from its side of the pipe.
//   In a window: under the display in DISPLAY, or, where there is none, under a virtual X
//   display (Xvfb, Debian package xvfb) that this program starts on a free display number and
//   stops at the end. Headless: the game's in-memory output.
//   Floor: a bare SDL program that opens the same window (or output) and presents one frame.
//   Targets: first frame at most 1.5x the floor; uncovered at most the fades the game plays at
//   the start (the dimmer and the loading overlay fade out together in 0.3 s) plus 100 ms.
// Memory (peak resident, from the exit status of each process):
//   the game after a tour of every section (headless, through the automation protocol, as the
//   demo's headless tour), and the demo server under load (8 keep-alive clients for 2 s);
//   floors: for the game, the bare SDL program opening the game's font, drawing one frame
//   with text in both scripts and writing it as a PNG; for the server, bare cpp-httplib
//   (bare_server.cpp) under the same load; target at most 2.5x each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr double kStartFadesMs = 300;

struct Child {
    pid_t pid = -1;
    int marks = -1;  // read end of the marks pipe
    int in = -1;     // its standard input (automation), or -1
    int out = -1;    // its standard output, or -1
};

// Starts `args` with SKINS_START_MARKS_FD=3 (a pipe) and `env` added; stdout and stdin are
// pipes when `talk`, else /dev/null; stderr goes to /dev/null.
Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, bool talk = false) {
    Child c;
    int marks[2], in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe(marks) != 0 || (talk && (pipe(in) != 0 || pipe(out) != 0))) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, marks[1], 3);
    if (talk) {
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> envs = env;
    envs.push_back("SKINS_START_MARKS_FD=3");
    for (char** e = environ; *e != nullptr; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool replaced = false;
        for (const auto& mine : envs) replaced = replaced || mine.rfind(key + "=", 0) == 0;
        if (!replaced) envs.push_back(kv);
    }
    std::vector<std::string> argv_s = args;
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(marks[1]);
    c.marks = marks[0];
    if (talk) {
        close(in[0]);
        close(out[1]);
        c.in = in[1];
        c.out = out[0];
    }
    return c;
}

// The next line from `fd` within `seconds`; nothing on a timeout or at the end.
std::optional<std::string> read_line(int fd, std::string& buffer, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
        auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void finish(Child& c, double* peak_mib = nullptr) {
    for (int* fd : {&c.marks, &c.in, &c.out})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (c.pid <= 0) return;
    kill(c.pid, SIGTERM);
    double peak = skins::bench::wait_peak_mib(c.pid);
    if (peak_mib != nullptr) *peak_mib = peak;
    c.pid = -1;
}

struct StartTimes {
    double first_ms = -1, uncovered_ms = -1;  // -1: not seen
};

// One start: the times of the marks seen, until "uncovered" (or only the first frame for the
// floor, which ends by itself).
StartTimes time_start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool wait_uncovered) {
    StartTimes t;
    auto begin = Clock::now();
    Child c = spawn(args, env);
    if (c.pid <= 0) return t;
    std::string buffer;
    while (auto line = read_line(c.marks, buffer, 30)) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (*line == "first-frame") t.first_ms = ms;
        if (*line == "uncovered") {
            t.uncovered_ms = ms;
            break;
        }
        if (!wait_uncovered && t.first_ms >= 0) break;
    }
    finish(c);
    return t;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Setup {
    fs::path dir;
    std::vector<std::string> window_env;  // DISPLAY for the window runs; empty: no window runs
    pid_t xvfb = -1;
    std::string why_no_window;

    Setup() {
        char pattern[] = "/tmp/skins-bench-start-XXXXXX";
        dir = mkdtemp(pattern) ? fs::path(pattern) : fs::temp_directory_path();
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && *display != '\0') {
            window_env = {std::string("DISPLAY=") + display};
            return;
        }
        // No display: a virtual one, which tells its number on a pipe.
        int number[2];
        if (pipe(number) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, number[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) {
            xvfb = -1;
            why_no_window = "no display and no Xvfb (Debian package xvfb): the window figures are left out";
        }
        posix_spawn_file_actions_destroy(&fa);
        close(number[1]);
        std::string buffer;
        if (xvfb > 0) {
            if (auto n = read_line(number[0], buffer, 10)) {
                window_env = {"DISPLAY=:" + *n, "WAYLAND_DISPLAY="};
            } else {
                why_no_window = "Xvfb did not start: the window figures are left out";
            }
        }
        close(number[0]);
    }
    ~Setup() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::map<std::string, double> g_figures;
int g_folder = 0;

// The game's start, `kRuns` times; `window`: in a window, else headless; `fresh`: a new data
// folder every run, else the folder of a run made before.
void BM_Start(benchmark::State& state, bool window, bool fresh) {
    Setup& s = setup();
    if (window && s.window_env.empty()) {
        state.SkipWithError(s.why_no_window.c_str());
        return;
    }
    std::vector<std::string> env = window ? s.window_env : std::vector<std::string>{};
    std::string returning = (s.dir / ("returning" + std::to_string(g_folder++))).string();
    auto args = [&](const std::string& data) {
        std::vector<std::string> a{SKINS_EXE, "--demo", "--data-dir", data};
        if (!window) a.push_back("--headless");
        return a;
    };
    if (!fresh) (void)time_start(args(returning), env, true);
    std::vector<double> first, uncovered;
    for (auto _ : state) {
        std::string data = fresh ? (s.dir / ("fresh" + std::to_string(g_folder++))).string() : returning;
        StartTimes t = time_start(args(data), env, true);
        if (t.first_ms < 0 || t.uncovered_ms < 0) {
            state.SkipWithError("the game did not report its first frame and its uncovered screen");
            return;
        }
        state.SetIterationTime(t.uncovered_ms / 1e3);
        first.push_back(t.first_ms);
        uncovered.push_back(t.uncovered_ms);
    }
    std::string key = std::string(window ? "window" : "headless") + (fresh ? ", first start" : ", returning");
    g_figures["first " + key] = median(first);
    g_figures["uncovered " + key] = median(uncovered);
    state.counters["first_frame_ms"] = median(first);
    state.counters["uncovered_ms"] = median(uncovered);
}

void BM_BareWindow(benchmark::State& state, bool window) {
    Setup& s = setup();
    if (window && s.window_env.empty()) {
        state.SkipWithError(s.why_no_window.c_str());
        return;
    }
    std::vector<std::string> env = window ? s.window_env : std::vector<std::string>{};
    std::vector<std::string> args{BARE_WINDOW_EXE};
    if (!window) args.push_back("--headless");
    std::vector<double> first;
    for (auto _ : state) {
        StartTimes t = time_start(args, env, false);
        if (t.first_ms < 0) {
            state.SkipWithError("the bare SDL program did not present its frame");
            return;
        }
        state.SetIterationTime(t.first_ms / 1e3);
        first.push_back(t.first_ms);
    }
    g_figures[std::string("floor ") + (window ? "window" : "headless")] = median(first);
}

void BM_MemoryFloorPng(benchmark::State& state) {
    Setup& s = setup();
    double peak = -1;
    for (auto _ : state) {
        Child c = spawn({BARE_WINDOW_EXE, "--png", (s.dir / "floor.png").string()}, {});
        int status = 0;
        peak = skins::bench::wait_peak_mib(c.pid, &status);
        close(c.marks);  // after it has written its mark: a closed pipe would end it first
        if (peak < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the bare PNG program failed");
    }
    state.counters["peak_mib"] = peak;
    g_figures["memory floor"] = peak;
}

// The demo's headless tour: the start, then every section of the side menu, a screenshot of
// each, as app/run-demo.sh does.
void BM_MemoryGameTour(benchmark::State& state) {
    Setup& s = setup();
    double peak = -1;
    for (auto _ : state) {
        Child c = spawn({SKINS_EXE, "--demo", "--headless", "--automation", "--data-dir", (s.dir / "tour").string()}, {},
                        /*talk=*/true);
        std::string buffer;
        int failed = 0;
        auto ask = [&](const nlohmann::json& command) {
            std::string line = command.dump() + "\n";
            if (write(c.in, line.data(), line.size()) < 0) ++failed;
            auto answer = read_line(c.out, buffer, 60);
            if (!answer || !nlohmann::json::parse(*answer, nullptr, false).value("ok", false)) ++failed;
        };
        ask({{"cmd", "idle"}, {"max_seconds", 20}});
        for (int button : {3, 2, 1, 4, 5, 6, 0}) {
            ask({{"cmd", "tap"}, {"tag", "side_menu_grid"}, {"child", button}});
            ask({{"cmd", "idle"}, {"max_seconds", 20}});
            ask({{"cmd", "screenshot"}, {"file", (s.dir / ("tour" + std::to_string(button) + ".png")).string()}});
        }
        ask({{"cmd", "quit"}});
        close(c.in);
        close(c.out);
        close(c.marks);
        int status = 0;
        peak = skins::bench::wait_peak_mib(c.pid, &status);
        if (failed > 0) state.SkipWithError("steps of the tour failed");
    }
    state.counters["peak_mib"] = peak;
    g_figures["memory game"] = peak;
}

// The load: 8 keep-alive clients, each creating a player and asking for its record for 2 s.
// `exe` prints its address on its first line; -1 when it did not start or answered wrongly.
double peak_under_load(benchmark::State& state, const std::vector<std::string>& exe, long* answers) {
    Child c = spawn(exe, {}, true);
    std::string buffer;
    auto url = read_line(c.out, buffer, 20);
    int port = 0;
    if (url) {
        auto colon = url->rfind(':');
        port = std::atoi(url->c_str() + colon + 1);
    }
    if (port <= 0) {
        finish(c);
        state.SkipWithError("the server did not start");
        return -1;
    }
    std::atomic<long> good{0}, bad{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&, port] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            auto made = client.Post("/skins/api/v11/user.php", "action=create", "application/x-www-form-urlencoded");
            if (!made) return void(++bad);
            auto user = nlohmann::json::parse(made->body, nullptr, false);
            std::string uid = user.value("UID", std::string()), code = user.value("Code", std::string());
            std::string body = "UID=" + uid + "&code=" + code + "&action=getUserData";
            auto until = Clock::now() + std::chrono::seconds(2);
            while (Clock::now() < until) {
                auto res = client.Post("/skins/api/v11/user.php", body, "application/x-www-form-urlencoded");
                (res && res->body.find("\"UID\":\"" + uid + "\"") != std::string::npos ? good : bad)++;
            }
        });
    }
    for (auto& t : clients) t.join();
    double peak = -1;
    finish(c, &peak);
    *answers = good.load();
    if (bad > 0 || good == 0) {
        state.SkipWithError("answers other than the player's record");
        return -1;
    }
    return peak;
}

void BM_MemoryServerUnderLoad(benchmark::State& state) {
    Setup& s = setup();
    double peak = -1;
    long answers = 0;
    for (auto _ : state)
        peak = peak_under_load(state, {SKINS_SERVER_EXE, "--db", (s.dir / "load.db").string(), "--log-level", "error"},
                               &answers);
    state.counters["answers"] = static_cast<double>(answers);
    state.counters["peak_mib"] = peak;
    if (peak > 0) g_figures["memory server"] = peak;
}

// The floor of the server's memory: bare cpp-httplib under the same load.
void BM_MemoryBareHttplibUnderLoad(benchmark::State& state) {
    double peak = -1;
    long answers = 0;
    for (auto _ : state) peak = peak_under_load(state, {BARE_SERVER_EXE}, &answers);
    state.counters["answers"] = static_cast<double>(answers);
    state.counters["peak_mib"] = peak;
    if (peak > 0) g_figures["memory server floor"] = peak;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (bool window : {true, false}) {
        std::string mode = window ? "Window" : "Headless";
        benchmark::RegisterBenchmark(("BM_BareSdlFirstFrame" + mode).c_str(), BM_BareWindow, window)
            ->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_StartFirst" + mode).c_str(), BM_Start, window, true)
            ->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_StartReturning" + mode).c_str(), BM_Start, window, false)
            ->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_MemoryFloorPng", BM_MemoryFloorPng)->Iterations(1);
    benchmark::RegisterBenchmark("BM_MemoryGameTour", BM_MemoryGameTour)->Iterations(1);
    benchmark::RegisterBenchmark("BM_MemoryServerUnderLoad", BM_MemoryServerUnderLoad)->Iterations(1);
    benchmark::RegisterBenchmark("BM_MemoryBareHttplibUnderLoad", BM_MemoryBareHttplibUnderLoad)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    using skins::bench::Bound;
    auto& f = g_figures;
    for (const char* mode : {"window", "headless"}) {
        std::string floor = std::string("floor ") + mode;
        for (const char* start : {", first start", ", returning"}) {
            std::string key = std::string(mode) + start;
            if (f.count("first " + key) && f.count(floor))
                skins::bench::report({"start to first frame (" + key + ")", f["first " + key], f[floor], "ms", Bound::Ratio, true, 1.5});
            if (f.count("uncovered " + key))
                skins::bench::report({"start to main screen uncovered (" + key + ")", f["uncovered " + key], f.count(floor) ? f[floor] : 0,
                                      "ms", Bound::Ours, true, kStartFadesMs + 100});
        }
    }
    if (f.count("memory floor") && f.count("memory game"))
        skins::bench::report({"peak memory: game after the tour", f["memory game"], f["memory floor"], "MiB", Bound::Ratio, true, 2.5});
    if (f.count("memory server floor") && f.count("memory server"))
        skins::bench::report({"peak memory: demo server under load", f["memory server"], f["memory server floor"], "MiB",
                              Bound::Ratio, true, 2.5});
    if (!setup().why_no_window.empty()) std::printf("%s\n", setup().why_no_window.c_str());
    return 0;
}
