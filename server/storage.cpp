#include "server/storage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "platform/core/owner_file.h"

namespace skins::server {

// A connection and its prepared statements, keyed by the address of their SQL text (the
// statements are literals) and checked against the text, so a reused address is never
// mistaken for another statement.
struct Connection {
    sqlite3* db = nullptr;
    struct Prepared {
        std::string sql;
        sqlite3_stmt* stmt;
    };
    std::unordered_map<const char*, Prepared> statements;

    ~Connection() {
        for (auto& [key, p] : statements) sqlite3_finalize(p.stmt);
        sqlite3_close(db);
    }

    sqlite3_stmt* prepared(const char* sql) {
        auto found = statements.find(sql);
        if (found != statements.end() && found->second.sql == sql) return found->second.stmt;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw DbError(std::string("prepare: ") + sqlite3_errmsg(db) + " in " + sql);
        if (found != statements.end()) {
            sqlite3_finalize(found->second.stmt);
            statements.erase(found);
        }
        statements.emplace(sql, Prepared{sql, stmt});
        return stmt;
    }
};

namespace {

std::atomic<std::uint64_t> next_generation{1};

// Which connection this thread uses for which database.
struct ThreadConnection {
    std::uint64_t generation;
    Connection* connection;
};
thread_local std::vector<ThreadConnection> thread_connections;
// Set while this thread runs a write: its statements go to that database's writer.
thread_local ThreadConnection thread_writing{0, nullptr};

constexpr int kMaxGroup = 64;  // actions committed together at most

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK) throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

Query::Query(Database& db, const char* sql) {
    Connection& c = db.current();
    db_ = c.db;
    stmt_ = c.prepared(sql);
}

Query::~Query() {
    // A reset keeps the bound values, so they are cleared separately; otherwise the next user
    // could inherit them.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Query& Query::bind(std::int64_t value) {
    check(db_, sqlite3_bind_int64(stmt_, ++index_, value), "bind");
    return *this;
}

Query& Query::bind(std::string_view value) {
    check(db_, sqlite3_bind_text(stmt_, ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Query& Query::bind_blob(std::string_view value) {
    check(db_, sqlite3_bind_blob(stmt_, ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Query& Query::bind_null() {
    check(db_, sqlite3_bind_null(stmt_, ++index_), "bind");
    return *this;
}

bool Query::next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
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

Database::Database(std::string path, bool shared)
    : path_(std::move(path)), shared_(shared), generation_(next_generation++) {}

platform::Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    // Every player's access code digest is in it: the owner's only, like the game's own files.
    const bool memory = path == ":memory:";
    if (!memory) {
        if (auto owner_only = platform::make_owner_only(path); !owner_only)
            return platform::make_error("cannot open database " + owner_only.error());
    }
    std::unique_ptr<Database> db(new Database(path, memory));
    auto first = db->connect();
    if (!first) return platform::make_error(first.error());
    db->connections_.push_back(std::move(*first));
    db->writer_ = db->connections_.front().get();
    sqlite3* raw = db->writer_->db;
    // The journal mode is the file's: set once, every later connection reads in WAL mode.
    char* message = nullptr;
    if (sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return platform::make_error("cannot open database " + path + ": " + text);
    }
    if (!memory) {
        db->writer_thread_ = std::thread([d = db.get()] { d->writer_loop(); });
        db->checkpointer_ = std::thread([d = db.get()] { d->checkpoint_loop(); });
    }
    return db;
}

void Database::checkpoint_loop() {
    auto own = connect();
    if (!own) return;  // then the log is copied when the last connection closes
    sqlite3* db = (*own)->db;
    std::unique_lock<std::mutex> lock(checkpoint_mutex_);
    for (int round = 1; !closing_; ++round) {
        checkpoint_wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (closing_) break;
        lock.unlock();
        // Passive: copies what no reader still needs, beside the writer and the readers.
        int frames = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
        // Under steady writes a passive checkpoint never catches up, and the log only grows.
        // Now and then, with the writers held back, the last frames are copied and the log
        // starts again from its beginning (readers are waited for, briefly).
        if (frames > 0 && (frames >= 4096 || round % 10 == 0)) {
            std::lock_guard<std::mutex> writers(write_mutex_);
            // Between two writers of an open group the log cannot start again: next time.
            if (!group_open_) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        }
        lock.lock();
    }
}

platform::Result<std::unique_ptr<Connection>> Database::connect() {
    auto c = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(path_.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return platform::make_error("cannot open database " + path_ + ": " + message);
    }
    sqlite3_busy_timeout(c->db, 5000);
    // In WAL mode with synchronous=NORMAL only a checkpoint syncs the file; the checkpoint
    // thread runs them, so a commit never waits for the disk while it holds the write lock.
    const bool background_checkpoints = path_ != ":memory:";
    if (background_checkpoints) sqlite3_wal_autocheckpoint(c->db, 0);
    // A log that has grown under a burst is cut back once it starts again.
    for (const char* pragma : {"PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON", "PRAGMA journal_size_limit=67108864"}) {
        char* message = nullptr;
        if (sqlite3_exec(c->db, pragma, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            return platform::make_error("cannot open database " + path_ + ": " + text);
        }
    }
    return c;
}

Database::~Database() {
    if (writer_thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            writer_closing_ = true;
        }
        queue_wake_.notify_all();
        writer_thread_.join();
    }
    if (checkpointer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(checkpoint_mutex_);
            closing_ = true;
        }
        checkpoint_wake_.notify_all();
        checkpointer_.join();
    }
}

Connection& Database::current() {
    if (thread_writing.connection != nullptr && thread_writing.generation == generation_) return *thread_writing.connection;
    return connection();
}

void Database::undo_action() {
    // The savepoint may not exist (its own statement failed): then nothing of f was written.
    sqlite3_exec(writer_->db, "ROLLBACK TO action", nullptr, nullptr, nullptr);
    sqlite3_exec(writer_->db, "RELEASE action", nullptr, nullptr, nullptr);
}

void Database::write(WriteJob& job) {
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        if (writer_closing_) throw DbError("the database is closing");
        queue_.push_back(&job);
        if (queue_.size() == 1) queue_wake_.notify_one();
    }
    while (job.ended->load(std::memory_order_acquire) == 0) job.ended->wait(0, std::memory_order_acquire);
    for (auto& next : job.wakes) {
        if (!next) continue;
        next->store(1, std::memory_order_release);
        next->notify_one();
    }
    if (job.failed) throw DbError("the transaction of a group of writes failed");
}

void Database::writer_loop() {
    // Every statement of this thread goes to the writer connection.
    thread_writing = {generation_, writer_};
    std::vector<WriteJob*> batch, group;
    std::unique_lock<std::mutex> queued(queue_mutex_);
    for (;;) {
        queue_wake_.wait(queued, [&] { return !queue_.empty() || writer_closing_; });
        if (queue_.empty()) break;  // closing, and nothing left to write
        bool failed = false;
        {
            std::lock_guard<std::mutex> lock(write_mutex_);
            try {
                step_on(*writer_, "BEGIN IMMEDIATE");
                group_open_ = true;
            } catch (const DbError&) {
                failed = true;  // the group's actions do not run
            }
            // Take what is queued, run it, and look again: the group grows while callers keep
            // coming, up to its limit, and is committed once the queue is found empty.
            while (!queue_.empty() && static_cast<int>(group.size()) < kMaxGroup) {
                const auto take = static_cast<std::ptrdiff_t>(
                    std::min(static_cast<std::size_t>(kMaxGroup) - group.size(), queue_.size()));
                batch.assign(queue_.begin(), queue_.begin() + take);
                queue_.erase(queue_.begin(), queue_.begin() + take);
                queued.unlock();
                if (!failed)
                    for (WriteJob* job : batch) job->run();
                group.insert(group.end(), batch.begin(), batch.end());
                queued.lock();
            }
            queued.unlock();
            if (group_open_) {
                group_open_ = false;
                try {
                    step_on(*writer_, "COMMIT");
                } catch (const DbError&) {
                    rollback(*writer_);
                    failed = true;
                }
            }
        }
        // The writer wakes the first kFanOut callers, and caller i the kFanOut from
        // kFanOut * (i + 1): a group of 64 is awake after three steps.
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i]->failed = failed;
            for (std::size_t k = 0; k < kFanOut; ++k)
                if (kFanOut * (i + 1) + k < group.size()) group[i]->wakes[k] = group[kFanOut * (i + 1) + k]->ended;
        }
        std::shared_ptr<std::atomic<int>> first[kFanOut];
        for (std::size_t k = 0; k < kFanOut && k < group.size(); ++k) first[k] = group[k]->ended;
        group.clear();
        for (auto& word : first) {
            if (!word) continue;
            word->store(1, std::memory_order_release);
            word->notify_one();
        }
        queued.lock();
    }
    thread_writing = {0, nullptr};
}

Connection& Database::connection() {
    if (shared_) return *connections_.front();
    for (const ThreadConnection& t : thread_connections)
        if (t.generation == generation_) return *t.connection;
    auto made = connect();
    if (!made) throw DbError(made.error());
    Connection* c = made->get();
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        connections_.push_back(std::move(*made));
    }
    thread_connections.push_back({generation_, c});
    return *c;
}

std::int64_t Database::last_insert_id() { return sqlite3_last_insert_rowid(current().db); }
int Database::changes() { return sqlite3_changes(current().db); }

platform::Status Database::exec(const std::string& sql) {
    // Set-up: on the connection the writes go through (no group is open then).
    std::lock_guard<std::mutex> lock(write_mutex_);
    char* message = nullptr;
    if (sqlite3_exec(writer_->db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return platform::make_error(text);
    }
    return platform::ok_status();
}

void Database::exec_on(Connection& c, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(c.db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw DbError(std::string(sql) + ": " + text);
    }
}

void Database::step_on(Connection& c, const char* sql) {
    sqlite3_stmt* stmt = c.prepared(sql);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) throw DbError(std::string(sql) + ": " + sqlite3_errmsg(c.db));
}

void Database::rollback(Connection& c) {
    if (!sqlite3_get_autocommit(c.db)) sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace skins::server
