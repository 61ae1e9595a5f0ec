// The preferences file: one SQLite table of (key, value), the value a TEXT or an INTEGER.
// Write-ahead logging with synchronous=FULL: a commit returns once the log is synced, so every
// write survives a crash or a power cut, and one sync per write keeps writes quick.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/prefs/prefs.h"
#include "platform/prefs/value_map.h"

namespace platform::prefs {

// Owns the connection and the five prepared statements. Each pointer stays null until SQLite fills
// it, so a Db dropped halfway through open_file cleans up just what it got.
struct SqlitePreferences::Db {
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;

    // Statements go first: sqlite3_close_v2 keeps a connection alive for as long as one of its
    // statements is unfinalized. Finalizing a null statement does nothing.
    ~Db() {
        for (sqlite3_stmt* s : {begin, commit, rollback, upsert, remove}) sqlite3_finalize(s);
        if (db) sqlite3_close_v2(db);
    }

    // The text describes the latest call on the connection, so copy it before making another call.
    // After an open attempt the handle is null only if SQLite could not allocate it.
    std::string message() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

namespace {

using detail::ValueMap;

// Far above anything a preference holds; keeps lengths inside what SQLite's int sizes take.
constexpr std::size_t kMaxBytes = 64u * 1024u * 1024u;

// Why a file could not be used: damaged files are moved aside, anything else is reported.
enum class Trouble { None, Damaged, Failed };

// What open_file hands back. With Trouble::None, db is open and values is loaded; otherwise
// failed() has built it with just trouble and reason, and db is null.
struct Attempt {
    Trouble trouble = Trouble::None;
    std::string reason;
    std::unique_ptr<SqlitePreferences::Db> db;
    ValueMap values;
    std::vector<std::string> skipped_keys;  // rows whose value is neither text nor a 32-bit integer
};

Attempt failed(Trouble trouble, std::string reason) {
    Attempt a;
    a.trouble = trouble;
    a.reason = std::move(reason);
    return a;
}

// The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xff is 11, SQLITE_CORRUPT. Busy, full-disk and I/O errors fall to Failed, so a passing problem
// does not get a good file moved aside.
Trouble classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Trouble::Damaged;
        default: return Trouble::Failed;
    }
}

std::string errno_text(int e) { return std::strerror(e); }

// Makes each missing folder from the outermost inwards. For "/a/b/p.db" the folder is "/a/b": at =
// 2 creates "/a" and at = 4 creates "/a/b"; starting at 1 skips the leading slash. A bare file
// name, or one directly under the root, needs nothing.
Status make_parent_folders(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return ok_status();
    std::string folder = path.substr(0, slash);
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string prefix = folder.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return make_error("cannot create folder " + prefix + ": " + errno_text(errno));
        // EEXIST is also what mkdir gives when a plain file has the name. stat follows links, so a
        // link to a folder is accepted.
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return make_error(prefix + " is not a folder");
    }
    return ok_status();
}

// Creates the file readable by its owner only, or narrows an existing one to that.
Attempt prepare_file(const std::string& path) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    // Damaged makes Open rename whatever has the name, such as a folder, and try again with a new
    // file.
    if (exists && !S_ISREG(st.st_mode)) return failed(Trouble::Damaged, "not a regular file");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int e = errno;
        // Denied access to an existing file can be cured by moving it aside. If there was no file,
        // the refusal concerns the folder, where a rename would not help, so it is reported as
        // Failed.
        if (exists && (e == EACCES || e == EPERM)) return failed(Trouble::Damaged, "cannot be read: " + errno_text(e));
        return failed(Trouble::Failed, "cannot open: " + errno_text(e));
    }
    struct stat opened {};
    // Done before SQLite opens the file, because SQLite gives the write-ahead log the permissions
    // of the database file. A mode of 0644, for example, becomes 0600.
    if (::fstat(fd, &opened) == 0 && (opened.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    ::close(fd);
    return {};
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// An empty file is a fresh database; anything else must start with SQLite's header. Checked
// before SQLite sees the file, so a file that is not ours is set aside exactly as it was.
bool has_database_header(const std::string& path) {
    static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // left to SQLite to report
    char head[sizeof kMagic];
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file of 1 to 15 bytes is too short for the header and counts as foreign.
    return n == 0 || (n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0);
}

// 1 if the query's first row holds this text, 0 if it holds another, -1 on an SQLite error (in rc).
int first_row_is(sqlite3* db, const char* sql, std::string_view expected, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    int result = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        // No row, or a NULL in it, counts as another text, which is how a missing prefs table
        // gives 0. SQLITE_ROW and SQLITE_DONE are not errors, so rc becomes SQLITE_OK for both.
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(s, 0) : nullptr;
            result = text && reinterpret_cast<const char*>(text) == expected ? 1 : 0;
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return result;
}

// Checks come first (header, pages, table columns); only then is the content changed by setting
// the journal mode and creating the table, after which the rows are loaded and the statements
// prepared. Each failure after the connection is opened builds its message while the connection is
// still there, and returning then destroys the local Attempt, which closes it before Open renames
// the file.
Attempt open_file(const std::string& path, const SqliteOptions& options) {
    if (Attempt a = prepare_file(path); a.trouble != Trouble::None) return a;
    if (!has_database_header(path)) return failed(Trouble::Damaged, "not a database");

    Attempt a;
    a.db = std::make_unique<SqlitePreferences::Db>();
    // A reference into Db, so the handle is owned at once. SQLite usually gives one back even when
    // opening fails, and it is needed for the message and must still be closed.
    sqlite3*& db = a.db->db;
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time. No create flag is needed because prepare_file has already made the file.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return failed(classify(rc), "cannot open: " + a.db->message());
    sqlite3_extended_result_codes(db, 1);
    // How long a call waits for another connection's lock before giving SQLITE_BUSY, which
    // classify treats as Failed: a file in use elsewhere stays where it is.
    sqlite3_busy_timeout(db, options.busy_timeout_ms);
    // Until the file has passed the checks below, closing must not fold a write-ahead log into
    // it: a damaged file is set aside as it was found, its log beside it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // A damaged file mostly shows here: broken pages, a cut-off file.
    int verdict = first_row_is(db, "PRAGMA quick_check", "ok", rc);
    if (verdict < 0) return failed(classify(rc), "cannot read: " + a.db->message());
    // quick_check gives the single row "ok" for a sound file and otherwise a row for each problem,
    // so the first row is enough to decide.
    if (verdict == 0) return failed(Trouble::Damaged, "integrity check failed");

    // A table of our name with other columns: some other program's file, not a store of ours.
    int ours = first_row_is(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", "prefs", rc);
    if (ours < 0) return failed(classify(rc), "cannot read: " + a.db->message());
    if (ours == 1) {
        sqlite3_stmt* probe = nullptr;
        // Preparing resolves the column names without running the query. An unknown column gives
        // SQLITE_ERROR, which classify would call Failed; here it means a foreign table, so it is
        // turned into Damaged by hand.
        rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &probe, nullptr);
        sqlite3_finalize(probe);
        if ((rc & 0xff) == SQLITE_ERROR) return failed(Trouble::Damaged, "not a preferences store: " + a.db->message());
        if (rc != SQLITE_OK) return failed(classify(rc), "cannot read: " + a.db->message());
    }

    // WAL mode is remembered in the file, but synchronous belongs to the connection and has to be
    // set at each open.
    if ((rc = exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK ||
        (rc = exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK)
        return failed(classify(rc), "cannot set up: " + a.db->message());
    // The value column has no declared type, so SQLite keeps the type that was bound. Declared
    // TEXT, it would turn the number 5 into "5", and the load below would no longer see an
    // integer.
    rc = exec(db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID");
    if (rc != SQLITE_OK) return failed(classify(rc), "cannot set up: " + a.db->message());

    sqlite3_stmt* all = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &all, nullptr);
    if (rc != SQLITE_OK) return failed(classify(rc), "cannot read: " + a.db->message());
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        // Built from a byte count, not up to a terminator, so a zero byte inside a key is kept.
        std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(all, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(all, 0)));
        switch (sqlite3_column_type(all, 1)) {
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 1));
                a.values.insert_or_assign(std::move(key),
                                          std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(all, 1))));
                break;
            }
            case SQLITE_INTEGER: {
                sqlite3_int64 n = sqlite3_column_int64(all, 1);
                // 2147483647 is loaded, 2147483648 is skipped: narrowing it to int would give a
                // different number.
                if (n >= INT_MIN && n <= INT_MAX)
                    a.values.insert_or_assign(std::move(key), static_cast<int>(n));
                else
                    a.skipped_keys.push_back(std::move(key));
                break;
            }
            // The row stays in the file and is missing only from memory, so a later SetMany can
            // still replace it.
            default: a.skipped_keys.push_back(std::move(key)); break;
        }
    }
    sqlite3_finalize(all);
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that all rows were read.
    // Without this check a read error would pass for a shorter store.
    if (rc != SQLITE_DONE) return failed(classify(rc), "cannot read: " + a.db->message());

    // Prepared once and reused for each write. BEGIN IMMEDIATE takes the write lock at the start,
    // so a busy database shows up before any row is written.
    const std::pair<const char*, sqlite3_stmt**> statements[] = {
        {"BEGIN IMMEDIATE", &a.db->begin},
        {"COMMIT", &a.db->commit},
        {"ROLLBACK", &a.db->rollback},
        {"INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         &a.db->upsert},
        {"DELETE FROM prefs WHERE key = ?1", &a.db->remove},
    };
    rc = SQLITE_OK;
    // After the first failure nothing more is prepared, so rc and the connection's message still
    // describe that failure.
    for (const auto& [sql, out] : statements)
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sql, -1, out, nullptr);
    if (rc != SQLITE_OK) return failed(classify(rc), "cannot set up: " + a.db->message());
    // Healthy: closing may fold the log back into the file again, so the file alone holds it all.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return a;
}

// lstat does not follow links, so a link to nowhere also counts as a taken name.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames the file (and the write-ahead log and shared-memory files that belong with it) to
// "<name>.damaged-<UTC time>", adding "-2", "-3", ... when that name is taken.
Result<std::string> move_aside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string aside = path + ".damaged-" + stamp;
    // rename would silently replace an existing file, so a free name is found first. If the plain
    // name and "-2" are taken, the loop stops at "-3". A leftover "-wal" also blocks a name, as
    // this file's log may need it.
    for (int n = 2; exists(aside) || exists(aside + "-wal"); ++n) aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return make_error("cannot move " + path + " aside: " + errno_text(errno));
    // SQLite finds a log by the database's name plus "-wal", so the companions must follow the
    // file to its new name; left behind, an old log would lie beside the fresh database. If a
    // rename fails here the main file has already moved, and Open stops with the error.
    for (const char* companion : {"-wal", "-shm"}) {
        std::string from = path + companion;
        if (exists(from) && ::rename(from.c_str(), (aside + companion).c_str()) != 0)
            return make_error("cannot move " + from + " aside: " + errno_text(errno));
    }
    return aside;
}

// Gives the keys quoted and separated by commas, as in "a", "b". Values are left out, so they do
// not reach the log or the error text.
std::string key_list(const std::vector<Entry>& entries) {
    std::string keys;
    for (const Entry& e : entries) {
        if (!keys.empty()) keys += ", ";
        keys += '"' + e.key + '"';
    }
    return keys;
}

}  // namespace

SqlitePreferences::SqlitePreferences(std::string path, Log& log, SqliteOptions options, std::unique_ptr<Db> db,
                                     std::map<std::string, Value, std::less<>> values)
    : path_(std::move(path)), log_(log), options_(std::move(options)), db_(std::move(db)), values_(std::move(values)) {}

// Defined here because destroying db_ needs the full Db type, which only this source file has.
SqlitePreferences::~SqlitePreferences() = default;

// Only a damaged file is moved aside, and only once: if the second attempt also fails, even as
// Damaged, its reason is returned. With any other trouble the file stays in place.
Result<std::unique_ptr<SqlitePreferences>> SqlitePreferences::Open(const std::string& path, Log& log,
                                                                   SqliteOptions options) {
    if (path.empty()) return make_error("no path for the preferences file");
    if (Status folders = make_parent_folders(path); !folders) return Error{folders.error()};

    Attempt a = open_file(path, options);
    if (a.trouble == Trouble::Damaged) {
        a.db.reset();  // closed before it is renamed
        auto aside = move_aside(path);
        if (!aside) {
            log.error("preferences: {} is unusable ({}) and {}", path, a.reason, aside.error());
            return Error{aside.error()};
        }
        log.warn("preferences: {} is unusable ({}); kept as {}; starting a fresh store", path, a.reason, *aside);
        a = open_file(path, options);
    }
    if (a.trouble != Trouble::None) return make_error("preferences file " + path + ": " + a.reason);
    for (const std::string& key : a.skipped_keys)
        log.warn("preferences: \"{}\" holds neither text nor a 32-bit integer; read as absent", key);

    return std::unique_ptr<SqlitePreferences>(
        new SqlitePreferences(path, log, std::move(options), std::move(a.db), std::move(a.values)));
}

// Reads use the in-memory map alone, so a change another process makes to the file is not seen
// until the store is opened again.
std::string SqlitePreferences::GetString(std::string_view key, std::string_view default_value) const {
    return detail::get_string(values_, key, default_value);
}

int SqlitePreferences::GetInt(std::string_view key, int default_value) const {
    return detail::get_int(values_, key, default_value);
}

// True for either type: a key holding text exists even though GetInt answers with its default.
bool SqlitePreferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// Writes all entries or none, in one transaction with one commit. When a key appears twice the
// later entry wins, both in the table and in memory.
Status SqlitePreferences::SetMany(const std::vector<Entry>& entries) {
    if (entries.empty()) return ok_status();
    // Sizes are checked before BEGIN, so a refused entry leaves nothing to roll back. They also
    // make the casts to int below valid.
    for (const Entry& e : entries) {
        const auto* text = std::get_if<std::string>(&e.value);
        if (e.key.size() > kMaxBytes || (text && text->size() > kMaxBytes))
            return make_error("preference \"" + e.key.substr(0, 64) + "\" is too large to store");
    }
    sqlite3* db = db_->db;
    // Steps a statement that returns no rows, so success is SQLITE_DONE. The reset makes it ready
    // to be bound and run again.
    auto run = [](sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    };

    int rc = run(db_->begin);
    // rc is part of the condition: a failed BEGIN writes no entry, and a failed row stops the
    // rest.
    for (std::size_t i = 0; rc == SQLITE_DONE && i < entries.size(); ++i) {
        const Entry& e = entries[i];
        sqlite3_stmt* s = db_->upsert;
        sqlite3_bind_text(s, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
        if (const auto* text = std::get_if<std::string>(&e.value))
            sqlite3_bind_text(s, 2, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
        else
            sqlite3_bind_int(s, 2, std::get<int>(e.value));
        rc = run(s);
        // SQLITE_STATIC made SQLite keep pointers into entries instead of copies; clearing them
        // keeps the statement from holding on to the caller's memory.
        sqlite3_clear_bindings(s);
        // Called inside the open transaction, with 1 after the first row; the rows counted so far
        // are not committed yet.
        if (rc == SQLITE_DONE && options_.after_row_written) options_.after_row_written(i + 1);
    }
    if (rc == SQLITE_DONE) rc = run(db_->commit);
    if (rc != SQLITE_DONE) {
        // Copied before the rollback, which would replace the connection's error text.
        std::string why = db_->message();
        // Autocommit is on when no transaction is open: BEGIN failed, or SQLite has already rolled
        // back by itself, as it may on a full disk. A ROLLBACK would then be an error.
        if (!sqlite3_get_autocommit(db)) run(db_->rollback);
        log_.warn("preferences: writing {} failed: {}", key_list(entries), why);
        return make_error("writing preferences " + key_list(entries) + " failed: " + why);
    }
    // Memory changes only after the commit, so after a failed write readers still get the old
    // values.
    detail::apply(values_, entries);
    return ok_status();
}

// A single statement outside BEGIN is its own transaction, committed by the time the step returns
// SQLITE_DONE. Deleting a key that does not exist also ends that way and counts as success.
Status SqlitePreferences::DeleteKey(std::string_view key) {
    if (key.size() > kMaxBytes) return make_error("preference key is too large");
    sqlite3_stmt* s = db_->remove;
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        std::string why = db_->message();
        log_.warn("preferences: deleting \"{}\" failed: {}", key, why);
        return make_error("deleting preference \"" + std::string(key) + "\" failed: " + why);
    }
    // The key may be missing here yet present in the file, when Open skipped its value.
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return ok_status();
}

}  // namespace platform::prefs
