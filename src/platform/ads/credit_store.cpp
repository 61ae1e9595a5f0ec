/*
 * Keeps one currency's balance in an SQLite file, next to a ledger of its changes and a count of
 * completed tasks. spend(), award() and complete_task() check the sign of their amount and pass a
 * signed delta to change(), which reads the balance, checks the result and writes the rows in one
 * transaction. Statement and Transaction tie SQLite's handles and the rollback to scope, so an
 * early return on an error undoes partial work. The connection is opened without SQLite's own
 * mutex, so two threads must not use a store at the same time.
 */
#include "platform/ads/credit_store.h"

#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/core/owner_file.h"

namespace platform::ads {

namespace {

// A failed prepare or bind leaves ok_ false for good, and step() then returns SQLITE_ERROR without
// running the statement. Callers can chain binds and check only the step result.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so v need not live until step(). Parameters
        // count from 1, columns from 0.
        ok_ = ok_ && sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& bind(int i, long long v) {
        ok_ = ok_ && sqlite3_bind_int64(s_, i, v) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE; anything else is an error.
    int step() { return ok_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    long long column(int i) { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

// The message is that of the connection's latest call, so build the error before touching db
// again. A returned error is built before local destructors run, so a rollback can't replace its
// message.
Error db_error(sqlite3* db, const std::string& what) { return make_error(what + ": " + sqlite3_errmsg(db)); }

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Rolls back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock up front, so no other connection can change the balance
    // between reading and writing it.
    explicit Transaction(sqlite3* db) : db_(db) { ok_ = exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (ok_ && !done_) exec(db_, "ROLLBACK");
    }
    bool ok() const { return ok_; }
    bool commit() {
        // A failed COMMIT leaves done_ false, and the destructor then rolls back.
        done_ = exec(db_, "COMMIT");
        return done_;
    }

private:
    sqlite3* db_;
    bool ok_ = false;
    bool done_ = false;
};

}  // namespace

Result<std::unique_ptr<CreditStore>> CreditStore::open(const std::string& path, const std::string& currency) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
    }
    if (Status owner_only = make_owner_only(path); !owner_only)
        return make_error("credit account " + path + ": " + owner_only.error());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite can return a handle even when opening fails; its message must be copied before
        // the handle is closed.
        std::string e = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return make_error("credit account " + path + ": " + e);
    }
    // Waits up to two seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db, 2000);
    const char* schema =
        "CREATE TABLE IF NOT EXISTS account(currency TEXT PRIMARY KEY, balance INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS tasks(task_id TEXT PRIMARY KEY, completions INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS ledger(id INTEGER PRIMARY KEY AUTOINCREMENT, currency TEXT NOT NULL,"
        " delta INTEGER NOT NULL, balance INTEGER NOT NULL, reason TEXT NOT NULL, at INTEGER NOT NULL);";
    if (!exec(db, schema)) {
        Error e = db_error(db, "credit account " + path);
        sqlite3_close(db);
        return e;
    }
    return std::unique_ptr<CreditStore>(new CreditStore(db, currency));
}

CreditStore::~CreditStore() { sqlite3_close(db_); }

Result<int> CreditStore::balance() {
    Statement s(db_, "SELECT balance FROM account WHERE currency = ?1");
    s.bind(1, currency_);
    int rc = s.step();
    if (rc == SQLITE_ROW) return static_cast<int>(s.column(0));
    if (rc == SQLITE_DONE) return 0;
    return db_error(db_, "balance");
}

// Works in long long so the range checks see the true sum: 40 with delta -50 gives -10 and is
// refused, and INT_MAX plus 50 is refused instead of wrapping. A stored balance therefore always
// fits the int that balance() returns.
Result<int> CreditStore::change(long long delta, const std::string& reason, const std::string* task_id) {
    Transaction tx(db_);
    if (!tx.ok()) return db_error(db_, "credit account busy");
    auto before = balance();
    if (!before) return make_error(before.error());
    long long after = static_cast<long long>(*before) + delta;
    if (after < 0) return make_error("not enough credits");
    if (after > INT_MAX) return make_error("balance would overflow");

    Statement set(db_,
                  "INSERT INTO account(currency, balance) VALUES(?1, ?2)"
                  " ON CONFLICT(currency) DO UPDATE SET balance = excluded.balance");
    set.bind(1, currency_).bind(2, after);
    if (set.step() != SQLITE_DONE) return db_error(db_, "balance update");

    Statement line(db_, "INSERT INTO ledger(currency, delta, balance, reason, at) VALUES(?1, ?2, ?3, ?4, ?5)");
    line.bind(1, currency_).bind(2, delta).bind(3, after).bind(4, reason).bind(5, static_cast<long long>(std::time(nullptr)));
    if (line.step() != SQLITE_DONE) return db_error(db_, "ledger");

    // Counted inside the same transaction, so a reward is never paid without its completion or the
    // reverse.
    if (task_id) {
        Statement t(db_,
                    "INSERT INTO tasks(task_id, completions) VALUES(?1, 1)"
                    " ON CONFLICT(task_id) DO UPDATE SET completions = completions + 1");
        t.bind(1, *task_id);
        if (t.step() != SQLITE_DONE) return db_error(db_, "task");
    }
    if (!tx.commit()) return db_error(db_, "commit");
    return static_cast<int>(after);
}

// Zero is accepted and still writes a ledger line with delta 0; award() refuses zero.
Result<int> CreditStore::spend(int amount, const std::string& reason) {
    if (amount < 0) return make_error("amount must not be negative");
    return change(-static_cast<long long>(amount), reason.empty() ? "spend" : reason, nullptr);
}

Result<int> CreditStore::award(int amount, const std::string& reason) {
    if (amount <= 0) return make_error("amount must be positive");
    return change(amount, reason.empty() ? "award" : reason, nullptr);
}

Result<int> CreditStore::task_completions(const std::string& task_id) {
    Statement s(db_, "SELECT completions FROM tasks WHERE task_id = ?1");
    s.bind(1, task_id);
    int rc = s.step();
    if (rc == SQLITE_ROW) return static_cast<int>(s.column(0));
    if (rc == SQLITE_DONE) return 0;
    return db_error(db_, "task");
}

// Doesn't look at earlier completions: each call pays again, so the caller enforces once-only
// tasks.
Result<int> CreditStore::complete_task(const std::string& task_id, int reward) {
    if (reward <= 0) return make_error("reward must be positive");
    return change(reward, "offerwall " + task_id, &task_id);
}

}  // namespace platform::ads
