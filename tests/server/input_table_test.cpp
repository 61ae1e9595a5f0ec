// Every action of the demo server against hostile input, as one table: each of its fields
// missing, repeated, over-long and written in the ways a number should not be, and another
// player's identifiers in place of the player's own. A refusal is a 4xx or an error answer,
// never a 500, and changes nothing; the server answers normally afterwards.

#include <algorithm>
#include <map>
#include <set>

#include "server/game.h"

#include "server_fixture.h"

namespace skins::server::testing {
namespace {

// One way to spoil a field. `value` empty with `missing` set: the field is left out.
struct Spoil {
    const char* name;
    bool missing = false;
    bool repeated = false;  // sent twice: the good value, then this one
    std::string value;
};

std::vector<Spoil> Spoils() {
    return {{"missing", true, false, ""},
            // A second, different value: which one counts would be a guess. (The listening side
            // folds a pair repeated with the same value into one, which is harmless.)
            {"repeated", false, true, "2"},
            {"over-long", false, false, std::string(600, '7')},
            {"non-numeric", false, false, "abc"},
            {"negative", false, false, "-5"},
            {"zero", false, false, "0"},
            {"huge", false, false, "99999999999999999999"},
            {"NaN", false, false, "NaN"},
            {"exponent", false, false, "1e3"},
            {"blank first", false, false, " 5"},
            {"hex", false, false, "0x1F"}};
}

// A refusal: a 4xx, an error answer, or the text "getUserData" answers for an unknown player.
bool Refused(const Answer& a) {
    if (a.status >= 400 && a.status < 500) return true;
    if (a.status == 200 && a.body == "userNotFound") return true;
    Json j = Json::parse(a.body, nullptr, false);
    return !j.is_discarded() && j.is_object() && j.size() == 1 && j.contains("error");
}

class InputTable : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        me = create();
        other = create();
        for (const Player& p : {me, other}) {
            set_money(p, 5'000'000);
            sql("UPDATE users SET vc_balance = 100000 WHERE uid = '" + p.uid + "'");
            ASSERT_EQ(act(p, "squad.php", "addSoldier").status, 200);
        }
        my_skin = grant_skin(me, "Pistol");
        other_skin = grant_skin(other, "Pistol", 1);
        my_soldier = soldier_of(me);
        other_soldier = soldier_of(other);
        other_promo = user(other).value("Promo", "");
    }
    std::string soldier_of(const Player& p) {
        Json squad = act(p, "squad.php", "getSquad").json();
        return squad["Soldiers"][0].value("ID", "");
    }

    // The action's own fields with good values, in the order the client sends them.
    Form GoodFields(const std::string& action) {
        static const std::map<std::string, Form> fields = {
            {"saveProfile", {{"tradeLink", "https://trade.example/tradeoffer/new/?partner=77&token=Ab12Cd34"}}},
            {"usePromo", {{"promo", "PROMO"}}},
            {"openCase", {{"caseId", "1"}, {"rewarded", "FALSE"}}},
            {"openRealCase", {{"caseId", "4"}}},
            {"sellSkin", {{"skinId", "SKIN"}}},
            {"spinRoulette", {{"bid", "odd"}, {"amount", "5"}}},
            {"updateVcBalance", {{"balance", "7"}}},
            {"previewCase", {{"caseId", "1"}}},
            {"previewRealCase", {{"caseId", "4"}}},
            {"getSoldier", {{"soldierId", "SOLDIER"}}},
            {"getFilteredInventory", {{"slot", "Pistol"}}},
            {"setItem", {{"slot", "Pistol"}, {"skinId", "SKIN"}, {"soldierId", "SOLDIER"}}},
            {"removeItem", {{"soldierId", "SOLDIER"}, {"slot", "Pistol"}}},
            {"changeSoldierSkin", {{"soldierId", "SOLDIER"}}},
            {"show", {{"slides", "3,7"}}},
            {"guess", {{"guessed", "false"}, {"highscore", "3"}}},
        };
        auto found = fields.find(action);
        Form form = found == fields.end() ? Form{} : found->second;
        for (auto& [name, value] : form) {
            if (value == "SKIN") value = my_skin;
            if (value == "SOLDIER") value = my_soldier;
            if (value == "PROMO") value = other_promo;
        }
        return form;
    }

    Answer Send(const Game::Action& a, const Form& form) {
        Form full = form;
        // After UID and code, as the client sends it (wherever they are left of them).
        std::size_t at = a.credentials ? std::min<std::size_t>(2, full.size()) : 0;
        if (a.action) full.insert(full.begin() + static_cast<long>(at), {"action", a.action});
        return post(endpoint_file(a.endpoint), full);
    }

    Player me, other;
    std::string my_skin, other_skin, my_soldier, other_soldier, other_promo;
};

TEST_F(InputTable, SpoiledFieldsOfEveryActionAreRefusedAndChangeNothing) {
    // Values a field may really take, where a spoil happens to be one.
    const std::set<std::pair<std::string, std::string>> accepted = {
        {"updateVcBalance/balance", "zero"}, {"guess/highscore", "zero"}};
    const std::set<std::string> no_state = {"show", "previewCase", "previewRealCase"};

    for (const Game::Action& a : Game::actions()) {
        if (!a.action || std::string(a.action) == "create") continue;  // create takes no fields to spoil
        const std::string action = a.action;
        Form good = GoodFields(action);
        if (a.credentials) good.insert(good.begin(), {{"UID", me.uid}, {"code", me.code}});
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const Spoil& spoil : Spoils()) {
                const std::string what = action + "/" + good[i].first;
                SCOPED_TRACE(what + " " + spoil.name);
                Form form = good;
                if (spoil.missing)
                    form.erase(form.begin() + static_cast<long>(i));
                else if (spoil.repeated)
                    form.insert(form.begin() + static_cast<long>(i) + 1, {good[i].first, spoil.value});
                else
                    form[i].second = spoil.value;
                Json before = snapshot(*this, me);
                Answer answer = Send(a, form);
                ASSERT_NE(answer.status, 0) << "no answer";
                EXPECT_NE(answer.status, 500) << answer.body;
                if (accepted.count({what, spoil.name}) || no_state.count(action)) continue;
                EXPECT_TRUE(Refused(answer)) << answer.status << " " << answer.body.substr(0, 200);
                EXPECT_EQ(snapshot(*this, me), before);
            }
        }
    }
    EXPECT_EQ(act(me, "user.php", "getUserData").status, 200);
    EXPECT_EQ(user(me).value("UID", ""), me.uid);
}

TEST_F(InputTable, AnotherPlayersIdentifiersAreRefusedAndChangeNeitherPlayer) {
    struct Case {
        const char* endpoint;
        const char* action;
        Form fields;
    };
    const Case cases[] = {
        {"user.php", "sellSkin", {{"skinId", other_skin}}},
        {"squad.php", "getSoldier", {{"soldierId", other_soldier}}},
        {"squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", other_skin}, {"soldierId", my_soldier}}},
        {"squad.php", "setItem", {{"slot", "Pistol"}, {"skinId", my_skin}, {"soldierId", other_soldier}}},
        {"squad.php", "removeItem", {{"soldierId", other_soldier}, {"slot", "Pistol"}}},
        {"squad.php", "changeSoldierSkin", {{"soldierId", other_soldier}}},
    };
    Json mine = snapshot(*this, me), theirs = snapshot(*this, other);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.fields.back().first);
        Answer a = act(me, c.endpoint, c.action, c.fields);
        EXPECT_TRUE(Refused(a)) << a.status << " " << a.body;
    }
    // This player's UID with the other's code, on every action that needs credentials.
    Player mixed{me.uid, other.code};
    for (const Game::Action& a : Game::actions()) {
        if (!a.credentials) continue;
        SCOPED_TRACE(a.action ? a.action : "inventory");
        Answer answer = act(mixed, endpoint_file(a.endpoint), a.action ? a.action : "", GoodFields(a.action ? a.action : ""));
        EXPECT_TRUE(Refused(answer)) << answer.status << " " << answer.body.substr(0, 200);
    }
    EXPECT_EQ(snapshot(*this, me), mine);
    EXPECT_EQ(snapshot(*this, other), theirs);
}

}  // namespace
}  // namespace skins::server::testing
