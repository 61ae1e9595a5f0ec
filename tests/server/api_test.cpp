// The protocol over real HTTP: records and their keys, refusals of wrong credentials and bad
// input (which must change nothing), other players' objects, concurrency and restarts.

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "server/game.h"
#include "server/storage.h"
#include "server_fixture.h"

namespace skins::server::testing {
namespace {

// The create test looks up each of these keys and then compares the record's size with the
// array's. A key added to the user record but not here fails the size check; a key listed here but
// not sent fails the lookup.
const char* const kUserKeys[] = {"ID",  "UID",           "Code",      "Balance",  "VcBalance",  "VcDebit",
                                 "CurrentBuffer", "BufferMax", "DailyBonus", "Skins",  "Exp",        "Highscore",
                                 "InventoryCost", "Rank",  "TradeLink", "Promo",    "PromoBonus", "PromoEntered"};


using ApiTest = ServerTest;

TEST_F(ApiTest, DatabaseFilesAreTheOwnersOnly) {
    create();  // a write, so the write-ahead files exist
    namespace fs = std::filesystem;
    // Counts the files really inspected, because the loop passes over names that don't exist.
    int checked = 0;
    // SQLite names its write-ahead log and shared-memory index after the database file, with the
    // suffixes -wal and -shm.
    for (const std::string& file : {db_path(), db_path() + "-wal", db_path() + "-shm"}) {
        if (!fs::exists(file)) continue;
        ++checked;
        // The mask keeps the nine read, write and execute bits and drops the set-id and sticky
        // bits. The comparison is exact, so mode 0600 passes while 0640 or 0400 fails.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << file;
    }
    // Without this floor the test would pass even if the paths were wrong and no file had been
    // looked at. Two means the database and at least one of its side files.
    EXPECT_GE(checked, 2);
}

TEST_F(ApiTest, CreateAnswersTheWholeUserRecordAndGetUserDataRepeatsIt) {
    Json created = post("user.php", {{"action", "create"}}).json();
    for (const char* key : kUserKeys) EXPECT_TRUE(created.contains(key)) << key;
    // Together with the lookups above this makes the key set exact: nothing missing and nothing
    // extra.
    EXPECT_EQ(created.size(), std::size(kUserKeys));
    EXPECT_EQ(created["UID"].get<std::string>().size(), 32u);
    EXPECT_EQ(created["Code"].get<std::string>().size(), 64u);  // 256 random bits
    EXPECT_EQ(created["Balance"], "25.00");
    // A JSON number, unlike Balance, which is text with two decimals. A client that reads these
    // fields by type depends on the difference.
    EXPECT_EQ(created["PromoBonus"], 0);
    for (const char* key : {"ID", "Image", "Points", "RangePoints", "Title_en", "Title_ru"})
        EXPECT_TRUE(created["Rank"][key].is_string()) << key;
    // Rank is a nested object and PromoBonus a number; the rest of the record must be text,
    // counters and amounts included.
    for (auto& [key, value] : created.items()) {
        if (key != "Rank" && key != "PromoBonus") {
            EXPECT_TRUE(value.is_string()) << key;
        }
    }

    Player p{created["UID"], created["Code"]};
    // A later read must equal the answer to create field by field, Code included, so the login
    // answer and the creation answer can't drift apart.
    EXPECT_EQ(user(p), created);
    EXPECT_NE(create().uid, p.uid);
}

TEST_F(ApiTest, SettingsAndSlideCountAreTextInExactKeys) {
    // Compares raw text rather than parsed JSON, so key order, spacing and the quotes around the
    // numbers are fixed too.
    EXPECT_EQ(get("/skins/api/v11/settings.php").body, R"({"videosPerSession":"3","usdRate":"92.5"})");
    Json count = get("/skins/api/v11/getValue.php").json();
    ASSERT_EQ(count.size(), 1u);
    // Reading the value as a string throws if the server sends a bare number, so this line also
    // checks the type.
    EXPECT_GE(std::stoi(count["count"].get<std::string>()), 300);
}

// The requests name a skin and a soldier the victim really owns, and the balance is ample. What is
// wrong in them is the credentials, so an action that skipped that check would have something to
// change.
TEST_F(ApiTest, WrongCodeIsRefusedEverywhereAndChangesNothing) {
    Player victim = create();
    // Amounts here are in cents: 500000 is a balance of 5000.00.
    set_money(victim, 500000);
    std::string item = grant_skin(victim, "Pistol");
    ASSERT_EQ(act(victim, "squad.php", "addSoldier").status, 200);
    std::string soldier = act(victim, "squad.php", "getSquad").json()["Soldiers"][0]["ID"];
    Player other = create();

    struct Case {
        const char* endpoint;
        const char* action;
        Form extra;
    };
    // getUserData is absent because its refusal has another form; it is checked separately after
    // the inner loop.
    const Case cases[] = {
        {"user.php", "getPromoBonus", {}},
        {"user.php", "publishGPGStatus", {}},
        {"user.php", "saveProfile", {{"tradeLink", "https://trade.example/offer?partner=123&token=abcd"}}},
        {"user.php", "usePromo", {{"promo", user(other)["Promo"]}}},
        {"user.php", "getDailyBonus", {}},
        {"user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}},
        {"user.php", "openRealCase", {{"caseId", "4"}}},
        {"user.php", "sellSkin", {{"skinId", item}}},
        {"user.php", "useBuffer", {}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "5"}}},
        {"user.php", "getWithdrawals", {}},
        {"user.php", "updateVcBalance", {{"balance", "900"}}},
        {"user.php", "resetVcDebit", {}},
        {"inventory.php", "", {}},
        {"squad.php", "getSquad", {}},
        {"squad.php", "addSoldier", {}},
        {"squad.php", "getSoldier", {{"soldierId", soldier}}},
        {"squad.php", "getFilteredInventory", {{"slot", "Pistol"}}},
        {"squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", item}, {"soldierId", soldier}}},
        {"squad.php", "removeItem", {{"soldierId", soldier}, {"slot", "Pistol"}}},
        {"squad.php", "changeSoldierSkin", {{"soldierId", soldier}}},
        {"quiz.php", "guess", {{"guessed", "true"}, {"highscore", "5"}}},
        {"quiz.php", "rewarded_continue", {}},
        {"quiz.php", "rewarded_case", {}},
    };
    // Taken after the setup, so the money, skin and soldier given above count as the unchanged
    // state.
    Json before = snapshot(*this, victim);
    std::string wrong = victim.code;
    // Changes one character and keeps the length. The choice between two letters guarantees a
    // difference: an 'a' becomes 'b', and anything else becomes 'a'.
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    // In order: a code wrong in one character, a real code of another player, no code, the first
    // 32 of the 64 characters, and the right code without a UID. The prefix would pass if the
    // comparison stopped at the shorter length.
    const Player impostors[] = {{victim.uid, wrong}, {victim.uid, other.code}, {victim.uid, ""},
                                {victim.uid, victim.code.substr(0, 32)}, {"", victim.code}};
    for (const Player& impostor : impostors) {
        for (const Case& c : cases) {
            // The refusal travels in the body under HTTP status 200, so the status alone doesn't
            // tell it from success.
            Answer a = act(impostor, c.endpoint, c.action, c.extra);
            EXPECT_EQ(a.status, 200) << c.action;
            EXPECT_EQ(a.body, R"({"error":2})") << c.endpoint << " " << c.action;
        }
        Answer a = act(impostor, "user.php", "getUserData");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, "userNotFound");
    }
    // One comparison covers the 5 x 24 table requests and the getUserData ones; a difference shows
    // that something got through, and the messages above help to find which.
    EXPECT_EQ(snapshot(*this, victim), before);
}

// Every row of the action table is reached: with its credentials and no fields of its own
// it answers (a record, a refusal or a 400 for the missing field), never "unknown action".
TEST_F(ApiTest, EveryActionOfTheTableAnswers) {
    Player p = create();
    // Walks the server's own table, so a new action is covered without an edit here.
    for (const Game::Action& a : Game::actions()) {
        // A row may have a null action name, and building a std::string from a null pointer is
        // undefined; such a row is sent with an empty action.
        const std::string action = a.action ? a.action : "";
        Answer answer = a.credentials ? act(p, endpoint_file(a.endpoint), action)
                                      : post(endpoint_file(a.endpoint), {{"action", action}});
        EXPECT_NE(answer.status, 0) << action;
        EXPECT_NE(answer.status, 500) << action;
        EXPECT_EQ(answer.body.find("unknown action"), std::string::npos) << endpoint_file(a.endpoint) << " " << action;
    }
}

TEST_F(ApiTest, UnknownActionOrAKnownOneAtAnotherEndpointIsRefusedAndChangesNothing) {
    Player p = create();
    set_money(p, 500000);
    Json before = snapshot(*this, p);
    // Near misses of real names (an extra letter, a trailing space, nothing at all) and real
    // actions sent to an endpoint that doesn't own them. Matching must therefore be exact and take
    // the endpoint into account.
    const std::pair<const char*, const char*> cases[] = {
        {"user.php", "getUserDataX"}, {"user.php", ""},         {"user.php", "getSquad"},
        {"user.php", "guess"},        {"squad.php", "sellSkin"}, {"squad.php", ""},
        {"quiz.php", "openCase"},     {"quiz.php", "show "},     {"inventory.php", "getUserData"},
        {"previewCase.php", "openCase"},
    };
    for (const auto& [endpoint, action] : cases) {
        // The extra fields are what openCase and sellSkin need. With the money set above, an
        // openCase that ran by mistake would show in the snapshot instead of failing for a missing
        // field.
        Answer a = act(p, endpoint, action, {{"caseId", "1"}, {"rewarded", "FALSE"}, {"skinId", "1"}});
        EXPECT_EQ(a.status, 400) << endpoint << " " << action;
        EXPECT_EQ(a.body, "bad request: unknown action") << endpoint << " " << action;
    }
    EXPECT_EQ(snapshot(*this, p), before);
}

TEST_F(ApiTest, BadInputIsRefusedWithStatus400AndChangesNothing) {
    Player p = create();
    set_money(p, 500000);
    std::string item = grant_skin(p, "Pistol");
    ASSERT_EQ(act(p, "squad.php", "addSoldier").status, 200);
    std::string soldier = act(p, "squad.php", "getSquad").json()["Soldiers"][0]["ID"];
    // Made of digits alone, so it is refused for its length or size and not for a stray character.
    const std::string longer(600, '7');

    struct Case {
        const char* endpoint;
        const char* action;
        Form extra;
    };
    // Most rows spoil one field and keep the others valid. "99999999999999999999" exceeds even an
    // unsigned 64-bit integer, while "9999999999999999" fits in 64 bits and needs a range check.
    // The row with caseId given twice requires a refusal rather than a silent choice of one value.
    // "pistol" shows that slot names are case-sensitive.
    const Case cases[] = {
        {"user.php", "openCase", {{"caseId", "-1"}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", "abc"}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", "1.5"}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", " 1"}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", "99999999999999999999"}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", ""}, {"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"rewarded", "FALSE"}}},
        {"user.php", "openCase", {{"caseId", "1"}, {"rewarded", "maybe"}}},
        {"user.php", "openCase", {{"caseId", "1"}, {"caseId", "2"}, {"rewarded", "FALSE"}}},
        {"user.php", "openRealCase", {{"caseId", "0"}}},
        {"user.php", "sellSkin", {{"skinId", "-" + item}}},
        {"user.php", "sellSkin", {{"skinId", "0"}}},
        {"user.php", "sellSkin", {{"skinId", item + "x"}}},
        {"user.php", "sellSkin", {{"skinId", longer}}},
        {"user.php", "sellSkin", {}},
        {"user.php", "spinRoulette", {{"bid", "red"}, {"amount", "5"}}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "-5"}}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "0"}}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "5.5"}}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "100001"}}},
        {"user.php", "spinRoulette", {{"bid", "odd"}, {"amount", "9999999999999999"}}},
        {"user.php", "updateVcBalance", {{"balance", "-1"}}},
        {"user.php", "updateVcBalance", {{"balance", "12ab"}}},
        {"user.php", "updateVcBalance", {{"balance", "99999999999"}}},
        {"user.php", "saveProfile", {}},
        {"user.php", "usePromo", {}},
        {"user.php", "noSuchAction", {}},
        {"squad.php", "getFilteredInventory", {{"slot", "Hat"}}},
        {"squad.php", "setItem", {{"slot", "pistol"}, {"skinId", item}, {"soldierId", soldier}}},
        {"squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", "x"}, {"soldierId", soldier}}},
        {"squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", item}, {"soldierId", "-" + soldier}}},
        {"squad.php", "removeItem", {{"soldierId", soldier}, {"slot", ""}}},
        {"squad.php", "getSoldier", {{"soldierId", "1e3"}}},
        {"quiz.php", "guess", {{"guessed", "yes"}, {"highscore", "1"}}},
        {"quiz.php", "guess", {{"guessed", "true"}, {"highscore", "-1"}}},
        {"quiz.php", "guess", {{"guessed", "true"}}},
    };
    Json before = snapshot(*this, p);
    for (const Case& c : cases) {
        Answer a = act(p, c.endpoint, c.action, c.extra);
        // The message quotes the first extra value to tell rows of one action apart. Some rows
        // have no extras, and indexing an empty form would be out of range.
        EXPECT_EQ(a.status, 400) << c.endpoint << " " << c.action << " " << (c.extra.empty() ? "" : c.extra[0].second);
    }
    // Slide lists with a zero, a word, an empty element, an unknown number, nothing, and a
    // trailing comma. One bad element spoils the whole list. These requests carry no credentials.
    for (const char* slides : {"0", "abc", "1,,2", "999999", "", "1,2,"}) {
        EXPECT_EQ(post("quiz.php", {{"action", "show"}, {"slides", slides}}).status, 400) << slides;
    }
    EXPECT_EQ(post("previewCase.php", {{"action", "previewCase"}, {"caseId", "abc"}}).status, 400);
    // From here on the ids are well formed, so the answer is 404 and not 400. Cases 1 and 4 are of
    // different kinds: each exists, but must not be found through the other kind's preview.
    EXPECT_EQ(post("previewCase.php", {{"action", "previewCase"}, {"caseId", "9999"}}).status, 404);
    EXPECT_EQ(post("previewCase.php", {{"action", "previewRealCase"}, {"caseId", "1"}}).status, 404);
    EXPECT_EQ(post("previewCase.php", {{"action", "previewCase"}, {"caseId", "4"}}).status, 404);
    EXPECT_EQ(snapshot(*this, p), before);
}

TEST_F(ApiTest, OversizedRequestIsRefusedBeforeTheRules) {
    Player p = create();
    Json before = user(p);
    httplib::Client client("127.0.0.1", port());
    // The credentials and action are valid and only the padding is excessive. If the server
    // handled the request anyway, the bonus would alter the record compared below.
    std::string body = "UID=" + p.uid + "&code=" + p.code + "&action=getDailyBonus&pad=" + std::string(70000, 'x');
    auto res = client.Post("/skins/api/v11/user.php", body, "application/x-www-form-urlencoded");
    // The result is empty when the connection failed, and reading the status through it would then
    // be invalid.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(user(p), before);
}

TEST_F(ApiTest, AnotherPlayersObjectsAreNotFoundAndStayUntouched) {
    Player owner = create(), thief = create();
    set_money(owner, 100000);
    set_money(thief, 100000);
    std::string item = grant_skin(owner, "Pistol");
    ASSERT_EQ(act(owner, "squad.php", "addSoldier").status, 200);
    // The second player needs a soldier of their own, so that the setItem request below fails
    // because of the skin and not the soldier.
    ASSERT_EQ(act(thief, "squad.php", "addSoldier").status, 200);
    std::string owner_soldier = act(owner, "squad.php", "getSquad").json()["Soldiers"][0]["ID"];
    std::string thief_soldier = act(thief, "squad.php", "getSquad").json()["Soldiers"][0]["ID"];
    // With the skin equipped, a removeItem that wrongly succeeded would change the owner's
    // snapshot; on an empty slot it could go unnoticed.
    ASSERT_EQ(act(owner, "squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", item}, {"soldierId", owner_soldier}}).status, 200);
    Json owner_before = snapshot(*this, owner), thief_before = snapshot(*this, thief);

    // The credentials are valid here, so the answer is 404, the same as for an object that doesn't
    // exist, and not the wrong-code error.
    EXPECT_EQ(act(thief, "user.php", "sellSkin", {{"skinId", item}}).status, 404);
    EXPECT_EQ(act(thief, "squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", item}, {"soldierId", thief_soldier}}).status, 404);
    EXPECT_EQ(act(thief, "squad.php", "getSoldier", {{"soldierId", owner_soldier}}).status, 404);
    EXPECT_EQ(act(thief, "squad.php", "removeItem", {{"soldierId", owner_soldier}, {"slot", "Pistol"}}).status, 404);
    EXPECT_EQ(act(thief, "squad.php", "changeSoldierSkin", {{"soldierId", owner_soldier}}).status, 404);

    EXPECT_EQ(snapshot(*this, owner), owner_before);
    EXPECT_EQ(snapshot(*this, thief), thief_before);
}

TEST_F(ApiTest, FiftyConcurrentSalesOfOneSkinSellItOnce) {
    Player p = create();
    std::string item = grant_skin(p, "Rifle");
    Json inventory = act(p, "inventory.php", "").json();
    ASSERT_EQ(inventory.size(), 1u);
    double price = std::stod(inventory[0]["Price"].get<std::string>());
    double start = balance(p);

    // Atomic because fifty threads count at once. They also borrow the locals by reference, so
    // they must be joined before the test returns.
    std::atomic<int> sold{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&] {
            Answer a = act(p, "user.php", "sellSkin", {{"skinId", item}});
            (a.status == 200 ? sold : refused)++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(sold, 1);
    EXPECT_EQ(refused, 49);
    // The tolerance absorbs floating-point error in the parsed amounts; a second payout would miss
    // by a whole price.
    EXPECT_NEAR(balance(p), start + price, 0.001);
    EXPECT_TRUE(act(p, "inventory.php", "").json().empty());
}

// A second tap on Sell comes after the skin is gone and a new one may have been won since:
// the old id must not name the new skin.
TEST_F(ApiTest, ASoldSkinsIdIsNeverGivenAgain) {
    Player p = create();
    set_money(p, 100000);
    Json first = act(p, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}).json();
    const std::string sold = first["result"]["ID"];
    ASSERT_EQ(act(p, "user.php", "sellSkin", {{"skinId", sold}}).status, 200);
    Json second = act(p, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}).json();
    // Compared as numbers because text order would put "10" before "9". Requiring a larger id is
    // stricter than requiring a different one, and it rules out reuse of the highest id after its
    // row is deleted.
    EXPECT_GT(std::stoll(second["result"]["ID"].get<std::string>()), std::stoll(sold));
    EXPECT_EQ(act(p, "user.php", "sellSkin", {{"skinId", sold}}).status, 404);
    // The repeated sale left the newly won skin in place.
    EXPECT_EQ(act(p, "inventory.php", "").json().size(), 1u);
}

TEST_F(ApiTest, ConcurrentOpeningsNeverSpendMoreThanTheBalance) {
    Player p = create();
    Json shop = get("/skins/api/v11/shop.php").json();
    std::string case_id = shop[0]["Cases"][0]["ID"];
    // Rounds to whole cents because the product may fall just short: 0.29 * 100 gives slightly
    // less than 29, which a plain cast would turn into 28.
    long long price = std::llround(std::stod(shop[0]["Cases"][0]["Price"].get<std::string>()) * 100);
    // For a price of 250 this is 750 + 125 = 875: three openings leave 125, too little for a
    // fourth. Integer division is used here and in the final check, so odd prices agree as well.
    set_money(p, price * 3 + price / 2);  // enough for three openings, not four

    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            if (act(p, "user.php", "openCase", {{"caseId", case_id}, {"rewarded", "FALSE"}}).status == 200) ++opened;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(act(p, "inventory.php", "").json().size(), 3u);
    // Read from the table in whole cents, so the comparison is exact. A lost update between two
    // openings would leave more than half a price.
    EXPECT_EQ(sql_number("SELECT balance_cents FROM users WHERE uid = '" + p.uid + "'"), price / 2);
}

TEST_F(ApiTest, RestartKeepsEveryPlayersState) {
    Player a = create(), b = create();
    set_money(a, 100000);
    ASSERT_EQ(act(a, "user.php", "openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}).status, 200);
    ASSERT_EQ(act(a, "squad.php", "addSoldier").status, 200);
    ASSERT_EQ(act(b, "user.php", "saveProfile", {{"tradeLink", "https://trade.example/t?partner=42&token=tok1"}}).status, 200);
    ASSERT_EQ(act(b, "user.php", "getDailyBonus").status, 200);
    // By now one player has a skin and a soldier, and the other a trade link and a claimed bonus,
    // so different kinds of stored state cross the restart.
    Json a_before = snapshot(*this, a), b_before = snapshot(*this, b);
    std::string shop_before = get("/skins/api/v11/shop.php").body;

    restart();

    // Picture addresses carry the port, which a restart may change.
    auto without_origin = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"(http://127\.0\.0\.1:[0-9]+/)"), "ORIGIN/");
    };
    // Compared as text because the addresses sit inside nested values, where one replacement over
    // the dump reaches them.
    EXPECT_EQ(without_origin(snapshot(*this, a).dump()), without_origin(a_before.dump()));
    EXPECT_EQ(without_origin(snapshot(*this, b).dump()), without_origin(b_before.dump()));
    EXPECT_EQ(without_origin(get("/skins/api/v11/shop.php").body), without_origin(shop_before));
}

TEST_F(ApiTest, DatabaseOfAnEarlierSchemaIsUpgradedWithItsPlayers) {
    Player p = create();
    std::string item = grant_skin(p, "Rifle");
    Json before = snapshot(*this, p);
    // The server must be down before the schema is altered beneath it, and the upgrade is expected
    // when it starts again. In the script the triggers go first, because SQLite refuses to drop a
    // column that a trigger still uses.
    server_->stop();
    // The database as an earlier release left it (version 2: no inventory index by skin, no
    // inventory value on the user's row).
    sql("DROP TRIGGER inventory_added; DROP TRIGGER inventory_removed; DROP TRIGGER inventory_changed; "
        "ALTER TABLE users DROP COLUMN inventory_cents; ALTER TABLE users DROP COLUMN inventory_count; "
        "DROP INDEX inventory_user_skin; CREATE INDEX inventory_user ON inventory(user_id); PRAGMA user_version = 2;");
    start();
    EXPECT_EQ(sql_number("PRAGMA user_version"), schema_version());
    EXPECT_EQ(sql_number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'inventory_user_skin'"), 1);
    auto without_origin = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"(http://127\.0\.0\.1:[0-9]+/)"), "ORIGIN/");
    };
    // The player owns a skin, so the dropped count and value have to be rebuilt from the inventory
    // rows; columns merely added back as zero would be wrong for this player.
    EXPECT_EQ(without_origin(snapshot(*this, p).dump()), without_origin(before.dump()));
    // Selling deletes from the inventory, which shows that the upgraded database can be written as
    // well as read.
    EXPECT_EQ(act(p, "user.php", "sellSkin", {{"skinId", item}}).status, 200);
}

TEST_F(ApiTest, CodeNeverReachesTheDatabaseInClear) {
    Player p = create();
    sqlite3* db = nullptr;
    // Opens a second connection beside the running server, so the check sees what is stored and
    // not what the API chooses to answer.
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM users", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Goes through the columns of SELECT * by position, so a column added to the table later is
    // searched too.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        // SQLite returns null for NULL and for an empty value, hence the test below. The blob is
        // fetched before its length is asked for, so the length belongs to that same form of the
        // value.
        const void* blob = sqlite3_column_blob(stmt, c);
        std::string value = blob ? std::string(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))) : "";
        // A substring search, so the code is also found when it is stored inside a longer value.
        EXPECT_EQ(value.find(p.code), std::string::npos) << sqlite3_column_name(stmt, c);
    }
    // The statement is finalized first; sqlite3_close refuses to close a connection that still has
    // one open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
}  // namespace skins::server::testing
