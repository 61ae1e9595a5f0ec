#pragma once
// SQLite storage in WAL mode: a connection per thread, so reads run side by side. Writes are
// serialized: `transaction` holds the database's write lock from BEGIN IMMEDIATE to COMMIT, so
// two actions never interleave their reads and writes (no lost update, no double spend).
// `read` runs a deferred transaction without that lock: it sees one committed state from its
// first read to its end, never a write half done. Statements are prepared once per connection
// and bound with parameters; no outside text is ever put into SQL.
//
// An in-memory database (":memory:") is private to its connection: there, every thread uses the
// one connection and reads take the write lock too.

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/core/result.h"

namespace skins::server {

// A failed SQLite call inside an action; the action is rolled back and answered with HTTP 500.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Database;
struct Connection;

// A callable borrowed for the length of a call (the writer thread runs the caller's lambda
// while the caller waits).
class FunctionRef {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F& f) : object_(&f), call_([](void* o) { (*static_cast<F*>(o))(); }) {}
    void operator()() const { call_(object_); }

private:
    void* object_;
    void (*call_)(void*);
};

// One use of a cached prepared statement on this thread's connection: bind, then step through
// rows or run to the end.
class Query {
public:
    Query(Database& db, const char* sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::int64_t value);
    Query& bind(std::string_view value);
    Query& bind_blob(std::string_view value);
    Query& bind_null();
    template <class T>
    Query& bind(const std::optional<T>& value) { return value ? bind(*value) : bind_null(); }

    bool next();                 // true while a row is available
    void run();                  // steps to the end, ignoring rows
    std::int64_t i64(int column) const;
    std::string text(int column) const;
    bool is_null(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

class Database {
public:
    static platform::Result<std::unique_ptr<Database>> open(const std::string& path);
    ~Database();

    // Runs f() as one atomic step under the write lock. f returns a value and a "commit"
    // decision via keep(result); a refusal, a DbError or any exception undoes f's writes.
    //
    // Writes go through one connection, run by one writer thread, in groups: each action is a
    // savepoint inside a transaction the writer commits once the queue of actions is empty (or
    // the group is large). Every action still sees the ones before it and nothing of a later
    // one, and none returns before its group is committed, so an answer is never ahead of what
    // readers see; the commit, the costly part of a write, is paid once per burst, and the
    // write lock never waits for a woken thread to be scheduled.
    template <class F, class Keep>
    auto transaction(F&& f, Keep&& keep) -> decltype(f()) {
        using R = decltype(f());
        if (shared_) {
            std::lock_guard<std::mutex> lock(write_mutex_);
            Connection& c = connection();
            step_on(c, "BEGIN IMMEDIATE");
            try {
                R result = f();
                step_on(c, keep(result) ? "COMMIT" : "ROLLBACK");
                return result;
            } catch (...) {
                rollback(c);
                throw;
            }
        }
        std::optional<R> result;
        std::exception_ptr failure;
        auto action = [&] {
            try {
                step_on(*writer_, "SAVEPOINT action");
                result.emplace(f());
                if (!keep(*result)) step_on(*writer_, "ROLLBACK TO action");
                step_on(*writer_, "RELEASE action");
            } catch (...) {
                failure = std::current_exception();
                undo_action();
            }
        };
        WriteJob job{FunctionRef(action)};
        write(job);  // throws DbError when the group's transaction failed
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }

    // Runs f() in a read transaction on this thread's connection, beside other reads and
    // beside the one write: f must not write.
    template <class F>
    auto read(F&& f) -> decltype(f()) {
        std::unique_lock<std::mutex> lock(write_mutex_, std::defer_lock);
        if (shared_) lock.lock();
        Connection& c = connection();
        step_on(c, "BEGIN");
        try {
            auto result = f();
            step_on(c, "COMMIT");
            return result;
        } catch (...) {
            rollback(c);
            throw;
        }
    }

    // Outside any transaction (set-up only).
    platform::Status exec(const std::string& sql);
    // Inside a transaction: runs statements that take no parameters (schema steps).
    void run_script(const char* sql) { exec_on(current(), sql); }
    std::int64_t last_insert_id();
    int changes();

private:
    friend class Query;
    Database(std::string path, bool shared);
    // This thread's connection, opened at its first use (the one connection when shared).
    Connection& connection();
    // The connection this thread's statements go to: the writer inside a write, else its own.
    Connection& current();
    // An action waiting for the writer thread, on its caller's stack. When a group ends, the
    // writer wakes its first few callers, and each woken caller wakes a few more, so the
    // writer is not held up waking a whole group. A word stays alive while its waker holds it, even
    // after its own caller has gone.
    static constexpr std::size_t kFanOut = 4;
    struct WriteJob {
        explicit WriteJob(FunctionRef action) : run(action) {}
        FunctionRef run;
        std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<int>> wakes[kFanOut];  // set by the writer before `ended`
        bool failed = false;  // its group could not begin or commit
    };
    // Queues the job and waits until its group has ended; throws DbError when it failed.
    void write(WriteJob& job);
    // The writer thread: runs the queued actions in groups on the writer connection.
    void writer_loop();
    void undo_action();
    platform::Result<std::unique_ptr<Connection>> connect();
    static void exec_on(Connection& c, const char* sql);
    // A statement without parameters or rows, prepared once (BEGIN, COMMIT).
    static void step_on(Connection& c, const char* sql);
    static void rollback(Connection& c);
    // Copies the write-ahead log into the database file from a thread of its own, so the
    // file syncs this needs never happen inside a write transaction.
    void checkpoint_loop();

    const std::string path_;
    const bool shared_;
    const std::uint64_t generation_;  // tells this database from an earlier one at its address
    std::mutex write_mutex_;
    Connection* writer_ = nullptr;  // used only under write_mutex_ (the one connection when shared)
    bool group_open_ = false;       // under write_mutex_
    // The actions waiting for the writer thread, and their ends:
    std::mutex queue_mutex_;
    std::condition_variable queue_wake_;   // the writer: work queued, or closing
    std::vector<WriteJob*> queue_;
    bool writer_closing_ = false;
    std::thread writer_thread_;
    std::mutex connections_mutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wake_;
    bool closing_ = false;
    std::thread checkpointer_;
};

// Brings the schema to the newest version; each step runs once, in order, recorded in
// PRAGMA user_version.
platform::Status migrate(Database& db);
int schema_version();

}  // namespace skins::server
