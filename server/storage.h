#pragma once
// SQLite storage: one connection in WAL mode, used by one action at a time. Every action runs
// inside `transaction`, which holds the connection's lock from BEGIN IMMEDIATE to COMMIT, so two
// requests never interleave their reads and writes (no lost update, no double spend). Statements
// are prepared once and bound with parameters; no outside text is ever put into SQL.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace skins::server {

// A failed SQLite call inside an action; the action is rolled back and answered with HTTP 500.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Database;

// One use of a cached prepared statement: bind, then step through rows or run to the end.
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
    Database& db_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

class Database {
public:
    static platform::Result<std::unique_ptr<Database>> open(const std::string& path);
    ~Database();

    // Runs f() between BEGIN IMMEDIATE and COMMIT, holding the connection. f returns a value
    // and a "commit" decision via keep(result); a DbError or any exception rolls back.
    template <class F, class Keep>
    auto transaction(F&& f, Keep&& keep) -> decltype(f()) {
        std::lock_guard<std::mutex> lock(mutex_);
        exec_locked("BEGIN IMMEDIATE");
        try {
            auto result = f();
            exec_locked(keep(result) ? "COMMIT" : "ROLLBACK");
            return result;
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Outside any transaction (set-up only).
    platform::Status exec(const std::string& sql);
    // Inside a transaction: runs statements that take no parameters (schema steps).
    void run_script(const char* sql) { exec_locked(sql); }
    std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

private:
    friend class Query;
    explicit Database(sqlite3* db) : db_(db) {}
    void exec_locked(const char* sql);
    sqlite3_stmt* prepared(const char* sql);

    sqlite3* db_;
    std::mutex mutex_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// Brings the schema to the newest version; each step runs once, in order, recorded in
// PRAGMA user_version.
platform::Status migrate(Database& db);
int schema_version();

}  // namespace skins::server
