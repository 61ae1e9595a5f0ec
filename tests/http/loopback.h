#pragma once
// Test helpers: a loopback HTTP(S) server on a thread of the test process, and a main loop
// that polls the client and runs due tasks until a condition holds.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/task.h"
#include "platform/http/http_client.h"

namespace test_http {

class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {}
    ~LoopbackServer() { stop(); }

    httplib::Server& routes() { return *server_; }

    // Binds to a free port of 127.0.0.1; connections queue from here on.
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() before the accept loop runs would be lost and the join would hang.
        while (!server_->is_running()) std::this_thread::yield();
    }
    void stop() {
        release();
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Handlers that hold their answer wait here until released (or five seconds pass).
    void hold(std::function<bool()> until = {}) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return released_ || (until && until()); });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    void notify() { cv_.notify_all(); }
    std::mutex& mutex() { return mutex_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

// A task that awaits one request and stores its answer.
inline platform::Task<> store_answer(platform::Completion<platform::http::HttpResponse> request,
                                     platform::http::HttpResponse* out, int* done) {
    *out = co_await request;
    ++*done;
}

struct MainLoop {
    explicit MainLoop(platform::http::HttpClient& client) : http(client) {}
    platform::http::HttpClient& http;
    platform::Scheduler scheduler;
    platform::TaskSet tasks{scheduler};
    double time = 0;

    void frame() {
        http.poll();
        time += 1.0 / 60;
        scheduler.run_due(time);
    }
    // Frames until `done` holds; false when ten seconds of real time pass first (a safety net
    // against a hang, not a timing check).
    template <class Wait>
    bool run_until(const std::function<bool()>& done, Wait wait) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            frame();
            wait();
        }
        return true;
    }
};

}  // namespace test_http
