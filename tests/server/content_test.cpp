// The generated content and the pictures: the catalog's spread, the shop's ranks and cases,
// and every picture address served in the size its path names.

#include <regex>
#include <set>

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

using ContentTest = ServerTest;

// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<int, int> png_size(const std::string& data) {
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height.
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    // Reads four bytes, highest first. The casts matter where char is signed: a width of 228 ends
    // in byte 0xE4, which would otherwise count as -28.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(data[at]) << 24) | (static_cast<unsigned char>(data[at + 1]) << 16) |
               (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

// Checks that the address belongs to the server on this port and returns the rest, which the
// fixture's get can request.
std::string path_of(const std::string& url, int port) {
    std::string origin = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(url.compare(0, origin.size(), origin), 0) << url;
    return url.substr(origin.size());
}

// Fetches the whole catalog through the public answers, relying on slide ids that run from 1 to
// the count. The ids go in batches of 50: a count of 120 would give 1 to 50, 51 to 100 and 101 to
// 120.
Json all_slides(ContentTest& t) {
    int count = std::stoi(t.get("/skins/api/v11/getValue.php").json()["count"].get<std::string>());
    Json all = Json::array();
    for (int first = 1; first <= count; first += 50) {
        std::string ids;
        // The comma goes before each id but the first of its batch, so the list has no empty entry
        // at either end.
        for (int id = first; id < first + 50 && id <= count; ++id) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        for (const Json& s : t.post("quiz.php", {{"action", "show"}, {"slides", ids}}).json()) all.push_back(s);
    }
    return all;
}

TEST_F(ContentTest, CatalogSpansRaritiesCategoriesKnivesAndPrices) {
    Json skins = all_slides(*this);
    ASSERT_GE(skins.size(), 300u);
    const std::set<std::string> rarities = {"mythical", "legendary", "rare",     "common",
                                            "ancient",  "uncommon",  "immortal", "unusual"};
    std::set<std::string> seen_rarities, types;
    std::set<int> categories;
    int knives = 0;
    // The starting values lie outside the expected prices, so the first skin replaces both.
    double cheapest = 1e9, dearest = 0;
    for (const Json& s : skins) {
        EXPECT_TRUE(rarities.count(s["Rarity"])) << s["Rarity"];
        seen_rarities.insert(s["Rarity"]);
        types.insert(s["Type"]);
        categories.insert(s["Category"].get<int>());
        knives += s["IsKnife"] == "1";
        double price = std::stod(s["Price"].get<std::string>());
        cheapest = std::min(cheapest, price);
        dearest = std::max(dearest, price);
        std::string ru = s["Name_ru"], en = s["Name_en"];
        // Cyrillic letters in UTF-8 are made of bytes from 0x80 up, so one such byte tells a
        // Russian name from a plain ASCII one. The English name must have none.
        EXPECT_TRUE(std::any_of(ru.begin(), ru.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) << ru;
        EXPECT_TRUE(std::all_of(en.begin(), en.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << en;
        EXPECT_FALSE(s["Quality"].get<std::string>().empty());
    }
    // The loop rejects a rarity outside the set; equality adds that every one of the eight occurs
    // at least once.
    EXPECT_EQ(seen_rarities, rarities);
    EXPECT_EQ(categories, (std::set<int>{0, 1, 2}));
    EXPECT_GE(knives, 5);
    EXPECT_GE(types.size(), 15u);
    EXPECT_LT(cheapest, 0.10);
    EXPECT_GE(dearest, 1000.0);
}

TEST_F(ContentTest, ShopListsRanksWithOrdinaryAndRealCasesInExactKeys) {
    Json ranks = get("/skins/api/v11/shop.php").json();
    ASSERT_TRUE(ranks.is_array());
    ASSERT_GE(ranks.size(), 5u);
    int unavailable = 0, real = 0;
    // Starting at -1 lets the first rank have 0 points. The comparison is strict, so two ranks
    // with equal points fail as well as a wrong order.
    long long previous = -1;
    for (const Json& r : ranks) {
        std::set<std::string> keys;
        for (auto& [key, value] : r.items()) keys.insert(key);
        // Comparing whole sets catches an extra key as well as a missing one.
        EXPECT_EQ(keys, (std::set<std::string>{"ID", "Image", "Title_en", "Title_ru", "Points", "RangePoints", "Cases", "RealCases"}));
        long long points = std::stoll(r["Points"].get<std::string>());
        EXPECT_GT(points, previous);
        previous = points;
        EXPECT_FALSE(r["Cases"].empty());
        // Ordinary cases are required in every rank, but a rank may have no real ones; the total
        // after the loop only asks for one somewhere.
        for (const char* list : {"Cases", "RealCases"})
            for (const Json& c : r[list]) {
                std::set<std::string> case_keys;
                for (auto& [key, value] : c.items()) {
                    case_keys.insert(key);
                    // Numbers and flags are sent as text too, which is why Available is compared
                    // with "0" below.
                    EXPECT_TRUE(value.is_string()) << key;
                }
                EXPECT_EQ(case_keys, (std::set<std::string>{"ID", "Image", "Points", "Name", "Price", "Available"}));
                unavailable += c["Available"] == "0";
                // The list name is a plain pointer, so it is made a string to compare the text and
                // not the address.
                real += std::string(list) == "RealCases";
            }
    }
    EXPECT_GT(unavailable, 0);
    EXPECT_GT(real, 0);
}

// Gathers addresses from the shop, a case preview, the player's rank and a soldier, then requests
// each one at its path.
TEST_F(ContentTest, EveryPictureAddressIsServedAsAPng) {
    std::vector<std::string> urls;
    for (const Json& r : get("/skins/api/v11/shop.php").json()) {
        urls.push_back(r["Image"]);
        for (const char* list : {"Cases", "RealCases"})
            for (const Json& c : r[list]) urls.push_back(c["Image"]);
    }
    for (const Json& s : post("previewCase.php", {{"action", "previewCase"}, {"caseId", "1"}}).json()) urls.push_back(s["Image"]);
    Player p = create();
    urls.push_back(user(p)["Rank"]["Image"]);
    set_money(p, 100000);
    Json squad = act(p, "squad.php", "addSoldier").json();
    Json soldier = act(p, "squad.php", "getSoldier", {{"soldierId", squad["Soldiers"][0]["ID"]}}).json();
    urls.push_back(soldier["Image"]);
    urls.push_back(soldier["ImageFull"]);
    for (const std::string& url : urls) {
        Answer a = get(path_of(url, port()));
        EXPECT_EQ(a.status, 200) << url;
        // png_size gives a width of 0 for anything that is not a PNG, so this checks the format as
        // well as the status.
        EXPECT_GT(png_size(a.body).first, 0) << url;
    }
    EXPECT_EQ(png_size(get(path_of(soldier["ImageFull"], port())).body), std::make_pair(320, 480));
}

// The client picks a picture size by replacing one segment of the address, so the test does the
// same to the address the server gave.
TEST_F(ContentTest, SkinPictureSizeFollowsTheRewrittenSegment) {
    std::string url = post("quiz.php", {{"action", "show"}, {"slides", "5"}}).json()[0]["Image"];
    std::string path = path_of(url, port());
    const std::string original = "/92fx69fdpx2x";
    // The position is found once and stays valid, because each replacement is made on a fresh copy
    // of the path.
    std::size_t at = path.find(original);
    ASSERT_NE(at, std::string::npos) << path;
    const std::pair<std::string, std::pair<int, int>> sizes[] = {{"/92fx69fdpx2x", {92, 69}},
                                                                 {"/228fx171fdpx2x", {228, 171}},
                                                                 {"/180fx135fdpx2x", {180, 135}},
                                                                 {"/120fx90fdpx2x", {120, 90}},
                                                                 {"/40fx30fdpx2x", {40, 30}}};
    // The two numbers in the segment are the exact pixel size: "/228fx171fdpx2x" must give 228 by
    // 171, and the "2x" at the end doubles nothing.
    for (const auto& [segment, size] : sizes) {
        std::string rewritten = path;
        rewritten.replace(at, original.size(), segment);
        Answer a = get(rewritten);
        ASSERT_EQ(a.status, 200) << rewritten;
        EXPECT_EQ(png_size(a.body), size) << rewritten;
    }
    std::string odd = path;
    // Only listed sizes are served: 93 by 69 is one pixel off a good size and is not rounded to
    // it.
    odd.replace(at, original.size(), "/93fx69fdpx2x");
    EXPECT_EQ(get(odd).status, 404);
    EXPECT_EQ(get("/skins/img/skin/99999/92fx69fdpx2x.png").status, 404);
    // A path that climbs out of the picture folder must not reach the shop's answer.
    EXPECT_EQ(get("/skins/img/../api/v11/shop.php").status, 404);
}

// Behind a proxy the pictures must go through it too: every address the server writes starts
// with the public URL, and the pictures are still served at their path.
TEST_F(ContentTest, PublicUrlStartsEveryPictureAddress) {
    // The fixture's server gives up the database before a second one opens the same file.
    server_->stop();
    Options options;
    options.db_path = db_path();
    options.log_level = platform::LogLevel::Error;
    options.public_url = "https://game.example/skins-proxy/";
    Server proxied(options);
    ASSERT_TRUE(proxied.start());
    httplib::Client client("127.0.0.1", proxied.port());
    const std::string origin = "https://game.example/skins-proxy/skins/img/";
    auto shop = client.Get("/skins/api/v11/shop.php");
    auto created = client.Post("/skins/api/v11/user.php", "action=create", "application/x-www-form-urlencoded");
    auto slides = client.Post("/skins/api/v11/quiz.php", "action=show&slides=1,2", "application/x-www-form-urlencoded");
    ASSERT_TRUE(shop && created && slides);
    // Counted so that the test cannot pass by finding no addresses at all.
    std::size_t addresses = 0;
    for (const std::string* body : {&shop->body, &created->body, &slides->body}) {
        // The raw string needs its own delimiter, since the pattern itself contains a parenthesis
        // followed by a quote, which would end a plain one.
        std::regex url(R"re("(https?://[^"]*)")re");
        for (auto it = std::sregex_iterator(body->begin(), body->end(), url); it != std::sregex_iterator(); ++it) {
            std::string address = (*it)[1];
            ++addresses;
            ASSERT_TRUE(address.starts_with(origin)) << address;
            // Drops the public part as a proxy would but keeps "/skins/img/". The origin has 43
            // characters and that path 11, so the cut is at 32, where the path starts.
            auto picture = client.Get(address.substr(origin.size() - std::string("/skins/img/").size()).c_str());
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->status, 200) << address;
        }
    }
    EXPECT_GT(addresses, 20u);

    // One fault each: a wrong scheme, no host, an empty host, a space, a query, a quote, and a
    // script in place of an address.
    for (const char* bad : {"ftp://game.example/", "https://", "https:///x", "https://game.example/a b", "https://game.example/?q=1",
                            "https://game.example/\"", "javascript:alert(1)"}) {
        // Only the public URL changes from the options that started above, so a refusal can be put
        // down to it.
        options.public_url = bad;
        Server refused(options);
        EXPECT_FALSE(refused.start()) << bad;
    }
}

TEST_F(ContentTest, OneSeedGivesOneCatalog) {
    // Starts a server on its own database and returns the shop's answer with the origin masked, so
    // that two runs can be compared as text.
    auto shop_of = [](const std::string& db, std::uint64_t seed) {
        Options options;
        options.db_path = db;
        options.seed = seed;
        options.log_level = platform::LogLevel::Error;
        Server server(options);
        EXPECT_TRUE(server.start());
        httplib::Client client("127.0.0.1", server.port());
        auto res = client.Get("/skins/api/v11/shop.php");
        std::string body = res ? res->body : "";
        std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
        // Each server may get another port, which would make equal catalogs look different. The
        // loop ends because the replacement does not contain the origin.
        for (std::size_t at; (at = body.find(origin)) != std::string::npos;) body.replace(at, origin.size(), "ORIGIN");
        return body;
    };
    // Each run needs a new database file, because an existing one keeps its catalog whatever the
    // seed.
    std::string first = shop_of(dir_ + "/a.db", 99), second = shop_of(dir_ + "/b.db", 99), other = shop_of(dir_ + "/c.db", 98);
    // A failed request gives an empty body, and two of those would be equal, so this has to be
    // checked as well.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

// The seed matters only when the content is first made; later starts take it from the database, so
// ids that players hold keep their meaning.
TEST_F(ContentTest, RestartWithAnotherSeedKeepsTheCatalog) {
    // Both answers are taken while the first server still runs, as they are what the restarted one
    // is measured against.
    std::string before = get("/skins/api/v11/shop.php").body;
    Json slides = post("quiz.php", {{"action", "show"}, {"slides", "1,2,3,100,300"}}).json();
    server_->stop();
    Options options;
    options.db_path = db_path();
    options.seed = 12345;
    options.log_level = platform::LogLevel::Error;
    Server other(options);
    ASSERT_TRUE(other.start());
    httplib::Client client("127.0.0.1", other.port());
    auto res = client.Post("/skins/api/v11/quiz.php", "action=show&slides=1,2,3,100,300", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    Json again = Json::parse(res->body);
    // Stops the test on a different count, since the loop uses one index for both lists.
    ASSERT_EQ(again.size(), slides.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i]["Name_en"], slides[i]["Name_en"]);
        EXPECT_EQ(again[i]["Price"], slides[i]["Price"]);
    }
}

// A case the server could not draw from is a broken catalog: it is refused at start, not
// found out by the first player who opens it.
TEST_F(ContentTest, CaseWithoutValidContentsStopsTheStart) {
    server_->stop();
    Options options;
    options.db_path = db_path();
    options.log_level = platform::LogLevel::Error;
    // Each step leaves case 1 with one fault only: first empty, then holding only a skin the
    // catalog lacks.
    const std::pair<const char*, const char*> damages[] = {
        {"DELETE FROM case_skins WHERE case_id = 1", "case 1 holds no skins"},
        {"INSERT INTO case_skins (case_id, skin_id) VALUES (1, 999999)", "case 1 holds an unknown skin"},
    };
    // The order matters, as nothing is restored between steps: the insert relies on the delete
    // before it, so the unknown skin is the only one in case 1.
    for (const auto& [damage, why] : damages) {
        sql(damage);
        Server broken(options);
        auto started = broken.start();
        // Has to stop the test on a start that succeeds, because the next line reads the error,
        // which exists only after a refusal.
        ASSERT_FALSE(started) << damage;
        EXPECT_NE(started.error().find(why), std::string::npos) << started.error();
    }
}

}  // namespace
}  // namespace skins::server::testing
