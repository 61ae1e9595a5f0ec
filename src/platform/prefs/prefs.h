#pragma once
// The preferences store: text and integer values under text keys, read with a default.
//
//   auto path = default_preferences_path("skins");        // ~/.config/skins/prefs.sqlite
//   if (!path) { log.error("preferences: {}", path.error()); ... }
//   auto store = SqlitePreferences::Open(*path, log);
//   if (!store) { log.error("preferences: {}", store.error()); ... MemoryPreferences as a fallback }
//   Preferences& prefs = **store;
//   std::string uid = prefs.GetString("userUID", "empty");
//   Status saved = prefs.SetMany({{"userUID", uid}, {"userCode", code}});   // both or neither
//   if (!saved) log.warn("preferences: {}", saved.error());
//   if (prefs.GetInt("app_rated", 0) == 0) ...
//
// Keys and text values are stored byte for byte as given (UTF-8 in practice; keys are
// case-sensitive). Each key holds either a text or an integer: GetString of a key that holds an
// integer, and GetInt of one that holds a text, give the default; HasKey is true for both. A
// write replaces the key's value whatever its kind.
//
// Values are credentials at times (the access code under "userCode"): log lines name keys, never
// values.
//
// SqlitePreferences keeps every value in memory after Open, so reads never touch the disk and
// never fail; every write is one durable transaction (committed and synced before it returns),
// and the memory copy changes only when the transaction has committed.
//
// The file: created readable and writable by its owner only (0600; a file found with wider
// permissions is narrowed), its missing parent folders created 0700. A file that is damaged, is
// not a database of ours, or cannot be read is renamed to "<name>.damaged-<UTC time>" (with its
// "-wal" and "-shm" companions), which is logged, and a fresh store is started in its place. A
// file locked by another running game is not damaged: Open fails instead.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/result.h"

namespace platform::prefs {

using Value = std::variant<std::string, int>;

struct Entry {
    std::string key;
    Value value;
};

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::string GetString(std::string_view key, std::string_view default_value) const = 0;
    virtual int GetInt(std::string_view key, int default_value) const = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    // Every entry in one transaction: afterwards all of them are stored, or (on an error) none.
    // A key listed twice ends with its last value.
    virtual Status SetMany(const std::vector<Entry>& entries) = 0;
    // Deleting a key that is not there succeeds.
    virtual Status DeleteKey(std::string_view key) = 0;

    Status SetString(std::string_view key, std::string_view value);
    Status SetInt(std::string_view key, int value);
};

// Values in memory only: for tests, and a fallback when no file can be used.
class MemoryPreferences final : public Preferences {
public:
    std::string GetString(std::string_view key, std::string_view default_value) const override;
    int GetInt(std::string_view key, int default_value) const override;
    bool HasKey(std::string_view key) const override;
    Status SetMany(const std::vector<Entry>& entries) override;
    Status DeleteKey(std::string_view key) override;

    // Tests of callers: while set, every write fails with this text and changes nothing.
    void fail_writes(std::optional<std::string> message) { fail_writes_ = std::move(message); }

private:
    std::map<std::string, Value, std::less<>> values_;
    std::optional<std::string> fail_writes_;
};

struct SqliteOptions {
    // How long a write waits for another program (another copy of the game on the same file)
    // to finish its own write before it fails.
    int busy_timeout_ms = 500;
    // Tests only: runs inside SetMany's transaction after each row is written (1, 2, ...),
    // before the commit, to stop a process in the middle of a write.
    std::function<void(std::size_t rows_written)> after_row_written;
};

class SqlitePreferences final : public Preferences {
public:
    static Result<std::unique_ptr<SqlitePreferences>> Open(const std::string& path, Log& log,
                                                           SqliteOptions options = {});
    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    std::string GetString(std::string_view key, std::string_view default_value) const override;
    int GetInt(std::string_view key, int default_value) const override;
    bool HasKey(std::string_view key) const override;
    Status SetMany(const std::vector<Entry>& entries) override;
    Status DeleteKey(std::string_view key) override;

    const std::string& path() const { return path_; }

    struct Db;

private:
    SqlitePreferences(std::string path, Log& log, SqliteOptions options, std::unique_ptr<Db> db,
                      std::map<std::string, Value, std::less<>> values);

    std::string path_;
    Log& log_;
    SqliteOptions options_;
    std::unique_ptr<Db> db_;
    std::map<std::string, Value, std::less<>> values_;
};

// Where the store lives: $SKINS_PREFS_PATH when set and not empty (a different file per player
// on one machine, or for tests), else $XDG_CONFIG_HOME/<app>/prefs.sqlite when that is an
// absolute path, else $HOME/.config/<app>/prefs.sqlite. An app name that is empty or holds '/',
// and a missing home, are errors.
Result<std::string> default_preferences_path(std::string_view app_name);
Result<std::string> default_preferences_path(std::string_view app_name,
                                             const std::function<const char*(const char*)>& getenv);

}  // namespace platform::prefs
