/*
 * Wraps one SQLite connection and a cache of prepared statements. A Query borrows a statement by
 * its SQL text, fills its parameters in order, steps through it and hands it back reset. Query and
 * exec_locked() throw DbError, which makes transaction() roll back, while open() and exec() return
 * errors. Query takes no lock itself and relies on the one transaction() holds.
 */
#include "server/storage.h"

#include "platform/core/owner_file.h"

namespace skins::server {

// Two live queries with the same SQL would share one statement and disturb each other, so let the
// first end before making the second.
Query::Query(Database& db, const char* sql) : db_(db), stmt_(db.prepared(sql)) {}

Query::~Query() {
    // A reset keeps the bound values, so they are cleared separately; otherwise the next user
    // could inherit them.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

static void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK) throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

Query& Query::bind(std::int64_t value) {
    // SQLite counts parameters from 1 and index_ starts at 0, so the nth bind call fills the nth
    // parameter.
    check(db_.db_, sqlite3_bind_int64(stmt_, ++index_, value), "bind");
    return *this;
}

Query& Query::bind(std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may vanish before the
    // statement runs.
    check(db_.db_, sqlite3_bind_text(stmt_, ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Query& Query::bind_blob(std::string_view value) {
    check(db_.db_, sqlite3_bind_blob(stmt_, ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Query& Query::bind_null() {
    // A null still uses up a position, which keeps later binds aligned.
    check(db_.db_, sqlite3_bind_null(stmt_, ++index_), "bind");
    return *this;
}

bool Query::next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(std::string("step: ") + sqlite3_errmsg(db_.db_));
}

void Query::run() {
    while (next()) {
    }
}

// Columns count from 0, unlike parameters, and hold values only after next() returned true.
std::int64_t Query::i64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Query::text(int column) const {
    // Reading bytes with their length keeps embedded zeros. NULL and empty both come back as an
    // empty string; is_null() tells them apart.
    const void* data = sqlite3_column_blob(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

bool Query::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

platform::Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    // Every player's access code digest is in it: the owner's only, like the game's own files.
    if (path != ":memory:") {
        if (auto owner_only = platform::make_owner_only(path); !owner_only)
            return platform::make_error("cannot open database " + owner_only.error());
    }
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection; mutex_ does that work.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, so its message is copied before closing it.
        std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        return platform::make_error("cannot open database " + path + ": " + message);
    }
    std::unique_ptr<Database> db(new Database(raw));
    // Waits up to 5000 ms for a lock held by another connection.
    sqlite3_busy_timeout(raw, 5000);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (auto st = db->exec(pragma); !st) return platform::make_error(st.error());
    }
    return db;
}

Database::~Database() {
    // Statements go first: sqlite3_close() refuses while any remain.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

platform::Status Database::exec(const std::string& sql) {
    // The mutex is not recursive, so calling this inside transaction() would deadlock; use
    // run_script() there.
    std::lock_guard<std::mutex> lock(mutex_);
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return platform::make_error(text);
    }
    return platform::ok_status();
}

void Database::exec_locked(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw DbError(std::string(sql) + ": " + text);
    }
}

sqlite3_stmt* Database::prepared(const char* sql) {
    // Looked up by the text, not the pointer, and without building a std::string.
    auto found = statements_.find(std::string_view(sql));
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_) + " in " + sql);
    statements_.emplace(sql, stmt);
    return stmt;
}

}  // namespace skins::server
