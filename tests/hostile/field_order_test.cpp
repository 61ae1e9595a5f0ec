// Every request of the game, with the fields its server action takes in the order it takes
// them. Each bad-server row runs once more with good answers, and every request sent while it
// runs is held against this table: a request missing from it, a field more, less, renamed or
// moved, or credentials that are not the player's, fail.

#include <map>
#include <set>

#include "bad_server.h"

namespace hostile {
namespace {

using Names = std::vector<std::string>;

struct Form {
    std::string endpoint;  // the end of the URL's path
    std::string action;    // the form's action; empty for the inventory request
    Names fields;
    bool sent_by_the_game = true;  // false: the game has the request but nothing sends it
};

const std::vector<Form>& Table() {
    static const std::vector<Form> table = {
        {"/user.php", "create", {"action"}},
        {"/user.php", "getUserData", {"action", "UID", "code"}},
        {"/user.php", "getPromoBonus", {"action", "UID", "code"}},
        {"/user.php", "publishGPGStatus", {"action", "UID", "code"}, false},
        {"/user.php", "saveProfile", {"UID", "code", "tradeLink", "action"}},
        {"/user.php", "usePromo", {"UID", "code", "promo", "action"}},
        {"/user.php", "getDailyBonus", {"UID", "code", "action"}},
        {"/previewCase.php", "previewCase", {"action", "caseId"}},
        {"/previewCase.php", "previewRealCase", {"action", "caseId"}},
        {"/user.php", "openCase", {"UID", "code", "action", "caseId", "rewarded"}},
        {"/user.php", "openRealCase", {"UID", "code", "action", "caseId"}},
        {"/quiz.php", "rewarded_case", {"action", "UID", "code"}},
        {"/inventory.php", "", {"UID", "code"}},
        {"/user.php", "sellSkin", {"UID", "code", "action", "skinId"}},
        {"/squad.php", "getSquad", {"UID", "code", "action"}},
        {"/squad.php", "addSoldier", {"UID", "code", "action"}},
        {"/user.php", "useBuffer", {"UID", "code", "action"}},
        {"/squad.php", "getSoldier", {"UID", "code", "action", "soldierId"}},
        {"/squad.php", "getFilteredInventory", {"UID", "code", "action", "slot"}},
        {"/squad.php", "setItem", {"UID", "code", "action", "slot", "skinId", "soldierId"}},
        {"/squad.php", "removeItem", {"UID", "code", "action", "soldierId", "slot"}},
        {"/squad.php", "changeSoldierSkin", {"UID", "code", "action", "soldierId"}},
        {"/user.php", "spinRoulette", {"UID", "code", "action", "bid", "amount"}},
        {"/user.php", "getWithdrawals", {"UID", "code", "action"}},
        {"/quiz.php", "show", {"action", "slides"}},
        {"/quiz.php", "guess", {"action", "guessed", "UID", "code", "highscore"}},
        {"/quiz.php", "rewarded_continue", {"action", "UID", "code"}},
        {"/user.php", "updateVcBalance", {"action", "UID", "code", "balance"}},
        {"/user.php", "resetVcDebit", {"action", "UID", "code"}},
    };
    return table;
}

std::string EndpointOf(const std::string& url) {
    auto q = url.find('?');
    std::string path = url.substr(0, q);
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash);
}

const Form* Lookup(const platform::http::FakeRequest& request) {
    const std::string endpoint = EndpointOf(request.url);
    const std::string action = request.field("action");
    for (const auto& form : Table())
        if (form.endpoint == endpoint && form.action == action) return &form;
    return nullptr;
}

std::string Joined(const Names& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

TEST_P(FieldOrderTest, EveryRequestSendsItsActionsFieldsInOrder) {
    const Row& row = std::get<0>(GetParam());
    if (row.arrange) row.arrange(*this);
    if (!row.good.empty()) http->rescript(row.endpoint, row.action, platform::http::FakeAnswer::ok(row.good));
    Start();
    Run(3);
    if (row.act) {
        row.act(*this);
        Run(3);
    }
    auto target = row.action.empty() ? http->requests_to(row.endpoint) : http->requests_to(row.endpoint, row.action);
    ASSERT_FALSE(target.empty()) << "the row never sent its request";
    // The identity the requests act for: the stored one, or the one the creation stored.
    const std::string uid = prefs->GetString("userUID", "");
    const std::string code = prefs->GetString("userCode", "");
    for (const auto& request : http->requests()) {
        SCOPED_TRACE(request.url + " " + request.action());
        if (request.method == platform::http::Method::Get) {
            EXPECT_TRUE(request.fields.empty()) << "a GET carries no form";
            continue;
        }
        const Form* form = Lookup(request);
        ASSERT_TRUE(form) << "a post the table does not know";
        EXPECT_EQ(Joined(request.field_names()), Joined(form->fields));
        if (request.has_field("UID")) {
            EXPECT_EQ(request.field("UID"), uid);
        }
        if (request.has_field("code")) {
            EXPECT_EQ(request.field("code"), code);
        }
    }
}

namespace {

// A table entry no row sends is checked by nothing: each request the game sends has a row.
TEST(FieldOrderTable, EveryRequestTheGameSendsHasABadServerRow) {
    std::set<std::pair<std::string, std::string>> rows;
    for (const auto& row : RegisteredRows()) rows.emplace(row.endpoint, row.action);
    for (const auto& form : Table()) {
        if (!form.sent_by_the_game) continue;
        // The real-case preview goes out on the way to the real case's opening.
        if (form.action == "previewRealCase") continue;
        EXPECT_TRUE(rows.count({form.endpoint, form.action})) << form.endpoint << " " << form.action;
    }
}

}  // namespace

std::vector<Row>& RegisteredRows() {
    static std::vector<Row> rows;
    return rows;
}

RowsRegistrar::RowsRegistrar(const std::vector<Row>& rows) {
    for (const auto& row : rows) RegisteredRows().push_back(row);
}

}  // namespace hostile
