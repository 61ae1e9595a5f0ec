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
#include <vector>

#include "platform/core/result.h"

namespace skins::server {

// A failed SQLite call inside an action; the action is rolled back and answered with HTTP 500.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Database;
struct Connection;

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
    // Writes go through one connection, in groups: each action is a savepoint inside a
    // transaction that the last writer of a burst commits (the one that finds no other writer
    // waiting). Every action still sees the ones before it and nothing of a later one, and
    // none returns before its group is committed, so an answer is never ahead of what readers
    // see; the commit, the costly part of a write, is paid once per burst.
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
        ++waiting_writers_;
        std::unique_lock<std::mutex> lock(write_mutex_);
        --waiting_writers_;
        const std::uint64_t group = join_group();
        std::optional<R> result;
        std::exception_ptr failure;
        {
            Writing writing(*this);
            try {
                step_on(*writer_, "SAVEPOINT action");
                result.emplace(f());
                if (!keep(*result)) step_on(*writer_, "ROLLBACK TO action");
                step_on(*writer_, "RELEASE action");
            } catch (...) {
                failure = std::current_exception();
                undo_action();
            }
        }
        finish_group(lock, group);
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
    // While it lives, this thread's statements go to the writer.
    struct Writing {
        explicit Writing(Database& db);
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
    };
    // Under the write lock: the group the next action joins (BEGIN IMMEDIATE when none is open).
    std::uint64_t join_group();
    void undo_action();
    // Commits the group when no writer waits (or it is large), else waits for its commit;
    // throws DbError when the group's commit failed.
    void finish_group(std::unique_lock<std::mutex>& lock, std::uint64_t group);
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
    std::atomic<int> waiting_writers_{0};
    bool group_open_ = false;
    std::uint64_t group_ = 0;       // the group being written
    int group_size_ = 0;
    // Under ended_mutex_ (so waiting for a commit never holds up the next writer):
    std::mutex ended_mutex_;
    std::uint64_t committed_ = 0;   // the last group ended (committed, or failed)
    std::uint64_t failed_ = 0;      // the last group whose commit failed
    std::condition_variable group_ended_;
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
