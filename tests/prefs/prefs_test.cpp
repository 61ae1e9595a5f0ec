/*
 * Tests two preference stores, one in memory and one in an SQLite file. The EveryStore tests state
 * the behaviour both must share and run once for each. The rest concern the file: that values
 * survive reopening, file modes, processes killed in mid-write, locks held by others, damaged
 * files and the default path. Many of them follow one pattern: write through one store, close it
 * or disturb the file from outside, then open the same path again and look at what is left.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>

#include "platform/prefs/prefs.h"

using namespace platform;
using namespace platform::prefs;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
struct TempDir {
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer of our own and not a
        // literal; the folder it creates is open to its owner only.
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spew(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the permission bits alone, without the file type, so the result can be compared with
// octal values such as 0600.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// The damaged files kept in dir (their "-wal" and "-shm" companions left out).
std::vector<fs::path> set_aside(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string file = e.path().filename().string();
        if (file.starts_with(name + ".damaged-") && !file.ends_with("-wal") && !file.ends_with("-shm"))
            out.push_back(e.path());
    }
    // A directory is listed in no particular order, so the names are sorted to give the same
    // result each time.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs SQL on the file through a connection of the test's own.
void raw_sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // An ASSERT in a helper leaves only the helper; the calling test goes on after the failure is
    // recorded.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // Messages from sqlite3_exec belong to the caller and are released with sqlite3_free, which
    // accepts null when there was no error.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Opens a store and records a failure if that does not work. It then returns null, so a test that
// wants to stop at that point has to assert on the pointer itself.
std::unique_ptr<SqlitePreferences> open_ok(const fs::path& file, Log& log, SqliteOptions options = {}) {
    auto r = SqlitePreferences::Open(file.string(), log, std::move(options));
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

// ---- the contract both stores keep

struct StoreFactory {
    const char* name;
    // Makes a new store; the folder is there for stores that need a file, and the memory store
    // ignores it.
    std::function<std::unique_ptr<Preferences>(const fs::path& dir)> make;
};

class EveryStore : public ::testing::TestWithParam<StoreFactory> {
protected:
    void SetUp() override { store = GetParam().make(dir.path); }
    // Declared before store on purpose of order: members are destroyed in reverse, so the store
    // closes its file before the folder is removed.
    TempDir dir;
    std::unique_ptr<Preferences> store;
};

}  // namespace

TEST_P(EveryStore, ReadsGiveTheDefaultUntilWritten) {
    EXPECT_EQ(store->GetString("userUID", "empty"), "empty");
    EXPECT_EQ(store->GetInt("app_rated", 0), 0);
    EXPECT_FALSE(store->HasKey("userUID"));

    ASSERT_TRUE(store->SetString("userUID", "u-17"));
    ASSERT_TRUE(store->SetInt("highscore", 42));
    ASSERT_TRUE(store->SetString("Language", ""));
    EXPECT_EQ(store->GetString("userUID", "empty"), "u-17");
    EXPECT_EQ(store->GetInt("highscore", 0), 42);
    EXPECT_TRUE(store->HasKey("Language"));
    EXPECT_EQ(store->GetString("Language", "x"), "");
    EXPECT_FALSE(store->HasKey("useruid"));  // keys are case-sensitive
}

// Writing the other kind replaces the value, and nothing is converted: after the text "1" is
// stored, GetInt gives the default -5 and not 1.
TEST_P(EveryStore, AKeyHoldsOneKindAndTheOtherReadGivesTheDefault) {
    ASSERT_TRUE(store->SetInt("app_rated", 1));
    EXPECT_EQ(store->GetString("app_rated", "none"), "none");
    ASSERT_TRUE(store->SetString("app_rated", "1"));
    EXPECT_EQ(store->GetInt("app_rated", -5), -5);
    EXPECT_EQ(store->GetString("app_rated", "none"), "1");
    EXPECT_TRUE(store->HasKey("app_rated"));
}

TEST_P(EveryStore, SetManyWritesEveryKeyAndTheLastOfATwiceListedOne) {
    // userUID is listed twice; entries count in list order, so "u2" replaces "u".
    ASSERT_TRUE(store->SetMany({{"userUID", "u"}, {"userCode", "c"}, {"highscore", 7}, {"userUID", "u2"}}));
    EXPECT_EQ(store->GetString("userUID", ""), "u2");
    EXPECT_EQ(store->GetString("userCode", ""), "c");
    EXPECT_EQ(store->GetInt("highscore", 0), 7);
    EXPECT_TRUE(store->SetMany({}));
}

TEST_P(EveryStore, DeleteKeyRemovesAndDeletingAMissingKeySucceeds) {
    ASSERT_TRUE(store->SetString("current_quality", "70%"));
    ASSERT_TRUE(store->DeleteKey("current_quality"));
    EXPECT_FALSE(store->HasKey("current_quality"));
    EXPECT_EQ(store->GetString("current_quality", "100%"), "100%");
    EXPECT_TRUE(store->DeleteKey("never-there"));
}

// The key mixes Cyrillic, a space and an emoji, and the value ends in bytes that are not valid
// UTF-8, so a store that checked or normalized text would fail here.
TEST_P(EveryStore, KeysAndTextsAreKeptByteForByte) {
    const std::string key = "Язык \U0001F3AE";
    const std::string value = std::string("Русский\0tail", 12) + " \xff\xfe";
    ASSERT_TRUE(store->SetString(key, value));
    EXPECT_EQ(store->GetString(key, ""), value);
    // The lowest 32-bit number shows that the sign and the full range survive.
    ASSERT_TRUE(store->SetInt("min", INT32_MIN));
    EXPECT_EQ(store->GetInt("min", 0), INT32_MIN);
}

// Runs each EveryStore test for both factories. The last argument turns the factory's name into
// the test's suffix, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, EveryStore,
    ::testing::Values(StoreFactory{"Memory", [](const fs::path&) { return std::make_unique<MemoryPreferences>(); }},
                      StoreFactory{"Sqlite",
                                   [](const fs::path& dir) -> std::unique_ptr<Preferences> {
                                       auto r = SqlitePreferences::Open((dir / "prefs.sqlite").string(), null_log());
                                       return r ? std::move(*r) : nullptr;
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryPreferencesTest, FailingWritesChangeNothing) {
    MemoryPreferences prefs;
    ASSERT_TRUE(prefs.SetString("userUID", "old"));
    // From here on writes fail with this text, which stands in for a full disk without needing
    // one.
    prefs.fail_writes("disk full");
    // One key exists and one is new: a failed SetMany must neither overwrite the first nor add the
    // second.
    auto r = prefs.SetMany({{"userUID", "new"}, {"userCode", "c"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "disk full");
    EXPECT_FALSE(prefs.DeleteKey("userUID"));
    EXPECT_EQ(prefs.GetString("userUID", ""), "old");
    EXPECT_FALSE(prefs.HasKey("userCode"));
}

// ---- the file

TEST(SqlitePreferencesFile, ReopenKeepsEveryValue) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    {
        // The inner block ends this store before the file is opened again, so the values read
        // below can only come from disk.
        auto prefs = open_ok(file, null_log());
        ASSERT_TRUE(prefs->SetMany({{"userUID", "u-1"}, {"userCode", "c-1"}}));
        ASSERT_TRUE(prefs->SetInt("highscore", 12));
        ASSERT_TRUE(prefs->SetString("Language", "Русский"));
        ASSERT_TRUE(prefs->SetString("gone", "x"));
        ASSERT_TRUE(prefs->DeleteKey("gone"));
    }
    auto again = open_ok(file, null_log());
    EXPECT_EQ(again->GetString("userUID", "empty"), "u-1");
    EXPECT_EQ(again->GetString("userCode", "empty"), "c-1");
    EXPECT_EQ(again->GetInt("highscore", 0), 12);
    EXPECT_EQ(again->GetString("Language", ""), "Русский");
    EXPECT_FALSE(again->HasKey("gone"));
}

TEST(SqlitePreferencesFile, EachWriteIsCommittedBeforeItReturns) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    auto prefs = open_ok(file, null_log());
    ASSERT_TRUE(prefs->SetString("userUID", "u-9"));
    // Another connection sees it at once: nothing is held back in an open transaction.
    sqlite3* db = nullptr;
    // A connection of the test's own, opened while prefs is still alive, sees committed data only.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'userUID'", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is compared
    // first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "u-9");
    // The statement must be finalized before sqlite3_close, which refuses to close while one is
    // still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(SqlitePreferencesFile, CreatedForItsOwnerOnlyInNewFolders) {
    TempDir dir;
    // Neither config nor skins exists yet, so opening has to create both, and both modes are
    // checked below.
    fs::path file = dir.path / "config" / "skins" / "prefs.sqlite";
    auto prefs = open_ok(file, null_log());
    ASSERT_TRUE(prefs->SetString("userCode", "c"));
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(dir.path / "config"), 0700u);
    EXPECT_EQ(mode_of(dir.path / "config" / "skins"), 0700u);
    for (const char* companion : {"-wal", "-shm"}) {
        // SQLite may or may not keep these files at this moment, so their mode is checked only if
        // they are there.
        if (fs::exists(file.string() + companion)) {
            EXPECT_EQ(mode_of(file.string() + companion), 0600u) << companion;
        }
    }
}

TEST(SqlitePreferencesFile, AnExistingFileOpenToOthersIsNarrowed) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    { open_ok(file, null_log())->SetString("userUID", "u").value(); }
    // Lets group and others read the file; the next open must take that away again without losing
    // the value.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    auto prefs = open_ok(file, null_log());
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(prefs->GetString("userUID", ""), "u");
}

TEST(SqlitePreferencesFile, RowsOfOtherKindsReadAsAbsentAndAreLogged) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    { open_ok(file, null_log())->SetString("userUID", "u").value(); }
    // Three values that fit neither kind: a fraction, a whole number above the 32-bit maximum of
    // 2147483647, and a blob.
    raw_sql(file, "INSERT INTO prefs VALUES('ratio', 0.5), ('huge', 9999999999), ('raw', x'00ff')");
    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.add_sink(sink);
    auto prefs = open_ok(file, log);
    EXPECT_EQ(prefs->GetString("userUID", ""), "u");
    for (const char* key : {"ratio", "huge", "raw"}) {
        EXPECT_FALSE(prefs->HasKey(key)) << key;
        // The log must name each skipped key, in quotes.
        EXPECT_TRUE(sink->contains(std::string("\"") + key + "\"")) << key;
    }
    // A row that reads as absent does not block its key: a normal write takes its place and
    // survives another open.
    ASSERT_TRUE(prefs->SetInt("huge", 3));
    EXPECT_EQ(open_ok(file, null_log())->GetInt("huge", 0), 3);
}

// ---- a write stopped half-way

namespace {

// The points lie around the commit of a three-row write: after row 1, after row 3 but before the
// commit, and after SetMany has returned.
enum class KillAt { AfterFirstRow, AfterLastRowBeforeCommit, AfterCommit };

// Writes the new values in a child process that is killed at the given point.
void write_in_child_killed(const fs::path& file, KillAt at) {
    // The child must never return into the test runner, or the remaining tests would run twice. It
    // ends by SIGKILL or _exit, which also skip destructors, so the parent's folder is left alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteOptions options;
        // Called with the number of rows written so far. SIGKILL cannot be caught, so no rollback
        // or closing code runs in the child, just as in a real crash.
        options.after_row_written = [at](std::size_t rows) {
            if ((at == KillAt::AfterFirstRow && rows == 1) || (at == KillAt::AfterLastRowBeforeCommit && rows == 3))
                ::kill(::getpid(), SIGKILL);
        };
        // Opened after the fork, because an SQLite connection must not be carried from parent to
        // child.
        auto prefs = SqlitePreferences::Open(file.string(), null_log(), std::move(options));
        if (!prefs) ::_exit(2);
        auto done = (*prefs)->SetMany({{"userUID", "new-uid"}, {"userCode", "new-code"}, {"highscore", 2}});
        if (done && at == KillAt::AfterCommit) ::kill(::getpid(), SIGKILL);
        ::_exit(3);  // the kill did not happen
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only death by SIGKILL counts. Exit status 2 means the store did not open and 3 that the kill
    // point was never reached; either would make the checks afterwards meaningless.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

}  // namespace

TEST(SqlitePreferencesCrash, AProcessKilledMidWriteLeavesAllOldOrAllNewValues) {
    struct Row {
        KillAt at;
        bool new_values;
    } rows[] = {{KillAt::AfterFirstRow, false}, {KillAt::AfterLastRowBeforeCommit, false}, {KillAt::AfterCommit, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.at));
        TempDir dir;
        fs::path file = dir.path / "prefs.sqlite";
        {
            // Closed again by the end of the block, so no connection is open in the parent when
            // the child is forked.
            auto prefs = open_ok(file, null_log());
            ASSERT_TRUE(prefs->SetMany({{"userUID", "old-uid"}, {"userCode", "old-code"}, {"highscore", 1}}));
        }
        write_in_child_killed(file, r.at);

        auto prefs = open_ok(file, null_log());
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->GetString("userUID", ""), r.new_values ? "new-uid" : "old-uid");
        EXPECT_EQ(prefs->GetString("userCode", ""), r.new_values ? "new-code" : "old-code");
        EXPECT_EQ(prefs->GetInt("highscore", 0), r.new_values ? 2 : 1);
        // An interrupted write is ordinary recovery for SQLite; the file must not be treated as
        // damaged and replaced.
        EXPECT_TRUE(set_aside(dir.path, "prefs.sqlite").empty());
        // And the store goes on working.
        ASSERT_TRUE(prefs->SetString("userUID", "later"));
        EXPECT_EQ(open_ok(file, null_log())->GetString("userUID", ""), "later");
    }
}

TEST(SqlitePreferencesCrash, AWriteThatCannotCommitChangesNothingAndNamesOnlyKeys) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.add_sink(sink);
    SqliteOptions options;
    // Gives up on a locked file at once; with a longer wait the refused writes below would only
    // slow the test down.
    options.busy_timeout_ms = 0;
    auto prefs = open_ok(file, log, options);
    ASSERT_TRUE(prefs->SetString("userCode", "old-code"));

    // Another program holds the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock straight away, while a plain BEGIN would wait for the
    // first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto r = prefs->SetMany({{"userUID", "new-uid"}, {"userCode", "s3cret-code"}});
    EXPECT_FALSE(r);
    EXPECT_FALSE(prefs->DeleteKey("userCode"));
    // Reading still works while the other connection holds the lock, and it gives the old value.
    EXPECT_EQ(prefs->GetString("userCode", ""), "old-code");
    EXPECT_FALSE(prefs->HasKey("userUID"));
    EXPECT_TRUE(sink->contains("\"userCode\""));
    // Values may be private, so neither the log nor the returned error may contain them; the key
    // alone is named.
    for (const auto& line : sink->lines) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(r.error().find("s3cret"), std::string::npos) << r.error();

    // Frees the lock. The same store object must then write again without being reopened.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(prefs->SetString("userCode", "new-code"));
    EXPECT_EQ(open_ok(file, null_log())->GetString("userCode", ""), "new-code");
    EXPECT_TRUE(set_aside(dir.path, "prefs.sqlite").empty());
}

// ---- damaged files

TEST(SqlitePreferencesDamage, ADamagedFileIsKeptAsideAndAFreshStoreStarts) {
    // Fills a real store with 200 values of 100 bytes, closes it, and only then runs the damage,
    // so no open connection can write over it. That makes at least 20000 bytes of content, enough
    // to reach past the offsets the damage uses.
    auto healthy_then = [](const fs::path& file, std::function<void()> damage) {
        {
            auto prefs = open_ok(file, null_log());
            for (int i = 0; i < 200; ++i) prefs->SetString("key" + std::to_string(i), std::string(100, 'v')).value();
        }
        damage();
    };
    struct Row {
        const char* what;
        // Puts something unusable at the store's path. The row with another program's database is
        // a healthy SQLite file; only its prefs table has other columns.
        std::function<void(const fs::path&)> make;
    } rows[] = {
        {"text that is not a database", [](const fs::path& f) { spew(f, "this is not a database, just text\n"); }},
        {"a database with broken pages",
         [&](const fs::path& f) {
             healthy_then(f, [&] {
                 std::string bytes = slurp(f);
                 ASSERT_GT(bytes.size(), 8192u);
                 // The first 4096 bytes stay whole, SQLite's header among them, so the file still
                 // looks like a database from its start. After that each seventh byte is
                 // overwritten.
                 for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
                 spew(f, bytes);
             });
         }},
        {"a cut-off database",
         [&](const fs::path& f) {
             healthy_then(f, [&] {
                 std::string bytes = slurp(f);
                 // Keeps 4196 bytes, so the start is whole and most of the content is missing.
                 spew(f, bytes.substr(0, 4096 + 100));
             });
         }},
        {"another program's database", [](const fs::path& f) { raw_sql(f, "CREATE TABLE prefs(id INTEGER, blob BLOB)"); }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); spew(f / "inside", "x"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        fs::path file = dir.path / "prefs.sqlite";
        r.make(file);
        // Noted before opening, because afterwards the path holds the fresh store and no longer
        // the damaged item.
        const bool was_folder = fs::is_directory(file);
        const std::string before = was_folder ? "" : slurp(file);

        Log log;
        auto sink = std::make_shared<MemorySink>();
        log.add_sink(sink);
        auto prefs = open_ok(file, log);
        ASSERT_TRUE(prefs);
        EXPECT_FALSE(prefs->HasKey("key1"));
        ASSERT_TRUE(prefs->SetString("userUID", "fresh"));
        EXPECT_EQ(open_ok(file, null_log())->GetString("userUID", ""), "fresh");

        auto aside = set_aside(dir.path, "prefs.sqlite");
        // Exactly one, although the path was opened a second time just above: the fresh store must
        // not be set aside in its turn.
        ASSERT_EQ(aside.size(), 1u);
        if (was_folder)
            EXPECT_TRUE(fs::exists(aside[0] / "inside"));
        else
            EXPECT_TRUE(slurp(aside[0]) == before) << "the kept file differs from the damaged one";
        // The log has to tell where the store was and under which name the old one was kept.
        EXPECT_TRUE(sink->contains(file.string()));
        EXPECT_TRUE(sink->contains(aside[0].filename().string()));
    }
}

TEST(SqlitePreferencesDamage, AFileItsOwnerCannotReadIsKeptAside) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    // Plain checks: under root this runs in a child that has become an ordinary user, because
    // permissions do not stop root.
    auto scenario = [&]() -> bool {
        {
            auto first = SqlitePreferences::Open(file.string(), null_log());
            if (!first || !(*first)->SetString("userUID", "u")) return false;
        }
        // With all permission bits gone, even the owner cannot open the file for reading.
        if (::chmod(file.c_str(), 0) != 0) return false;
        auto prefs = SqlitePreferences::Open(file.string(), null_log());
        // Three things in order: the old value is absent, the new store takes a write, and one
        // file was set aside.
        return prefs && !(*prefs)->HasKey("userUID") && (*prefs)->SetString("userUID", "v") &&
               set_aside(dir.path, "prefs.sqlite").size() == 1;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(scenario());
        return;
    }
    // The folder belongs to root and is closed to others, so it has to be opened before the child,
    // as another user, can create files in it.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(scenario() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 1 means the scenario failed and 2 that the child could not change its user.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST(SqlitePreferencesDamage, CompanionFilesGoAsideWithTheDamagedFile) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    spew(file, "garbage garbage garbage");
    // A log left beside the fresh database could be taken for its own, so it has to move away
    // together with the damaged file.
    spew(file.string() + "-wal", "old log");
    auto prefs = open_ok(file, null_log());
    ASSERT_TRUE(prefs);
    auto aside = set_aside(dir.path, "prefs.sqlite");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), "garbage garbage garbage");
    // The companion keeps its suffix after the new name, so the pair still belongs together.
    EXPECT_EQ(slurp(aside[0].string() + "-wal"), "old log");
}

TEST(SqlitePreferencesDamage, SecondDamageInTheSameSecondGetsItsOwnName) {
    TempDir dir;
    fs::path file = dir.path / "prefs.sqlite";
    // The second round overwrites the fresh store made by the first, so the same path is damaged
    // twice within moments.
    for (int round = 0; round < 2; ++round) {
        spew(file, "broken " + std::to_string(round));
        ASSERT_TRUE(open_ok(file, null_log()));
    }
    auto aside = set_aside(dir.path, "prefs.sqlite");
    ASSERT_EQ(aside.size(), 2u);
    // A set, because which of the two names sorts first does not matter; what counts is that
    // neither kept file replaced the other.
    std::set<std::string> kept{slurp(aside[0]), slurp(aside[1])};
    EXPECT_EQ(kept, (std::set<std::string>{"broken 0", "broken 1"}));
}

TEST(SqlitePreferencesDamage, AnUnusableFolderIsAnErrorNotACrash) {
    TempDir dir;
    // A plain file stands where a folder is needed, so "skins" cannot be created below it,
    // whatever the user's rights.
    spew(dir.path / "file", "x");
    auto r = SqlitePreferences::Open((dir.path / "file" / "skins" / "prefs.sqlite").string(), null_log());
    EXPECT_FALSE(r);
    EXPECT_FALSE(SqlitePreferences::Open("", null_log()));
}

// ---- where the file lives

TEST(DefaultPreferencesPath, OverrideThenXdgThenHome) {
    // One environment, one application name and the path they must give. SKINS_PREFS_PATH is taken
    // as the whole file path, while XDG_CONFIG_HOME and HOME are only bases to which the
    // application's folder is added. A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    // Names such as ".." and "a/b" are errors, since the name must be a single folder.
    struct Row {
        std::map<std::string, std::string> env;
        const char* app;
        std::string expected;  // "" = an error
    } rows[] = {
        {{{"HOME", "/home/p"}}, "skins", "/home/p/.config/skins/prefs.sqlite"},
        {{{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", "/xdg"}}, "skins", "/xdg/skins/prefs.sqlite"},
        {{{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", "relative/dir"}}, "skins", "/home/p/.config/skins/prefs.sqlite"},
        {{{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", ""}}, "skins", "/home/p/.config/skins/prefs.sqlite"},
        {{{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", "/xdg"}, {"SKINS_PREFS_PATH", "/tmp/player2.sqlite"}}, "skins",
         "/tmp/player2.sqlite"},
        {{{"HOME", "/home/p"}, {"SKINS_PREFS_PATH", ""}}, "skins", "/home/p/.config/skins/prefs.sqlite"},
        {{}, "skins", ""},
        {{{"HOME", "/home/p"}}, "", ""},
        {{{"HOME", "/home/p"}}, "..", ""},
        {{{"HOME", "/home/p"}}, "a/b", ""},
    };
    for (const Row& r : rows) {
        // Takes the place of getenv, with null for a variable that is not set, so the rows do not
        // depend on the real environment. The pointers lead into the row's own strings, which
        // outlive the call.
        auto lookup = [&](const char* name) -> const char* {
            auto it = r.env.find(name);
            return it == r.env.end() ? nullptr : it->second.c_str();
        };
        auto path = default_preferences_path(r.app, lookup);
        if (r.expected.empty()) {
            // The text after << is evaluated only if the check fails, which is when there is a
            // path to print.
            EXPECT_FALSE(path) << *path;
        } else {
            ASSERT_TRUE(path) << path.error();
            EXPECT_EQ(*path, r.expected);
        }
    }
}
