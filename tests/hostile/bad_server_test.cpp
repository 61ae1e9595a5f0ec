// The matrix itself: one test per request and failure (the rows live in the *_rows.cpp files).

#include <nlohmann/json.hpp>

#include "bad_server.h"
#include "platform/json/json.h"

namespace hostile {

using platform::http::FakeAnswer;
using Json = nlohmann::json;

const std::vector<Failure>& AllFailures() {
    // Built on the first call, so a caller in another file does not depend on the order in which
    // files initialise their globals. A new Failure has to be added here to be run, and in
    // FailureName and AnswerFor as well.
    static const std::vector<Failure> all = {Failure::Refused,     Failure::Http500,     Failure::EmptyBody,
                                             Failure::NotJson,     Failure::WrongTypes,  Failure::MissingKeys,
                                             Failure::ErrorAnswer, Failure::HugeBody,    Failure::Stall,
                                             Failure::Trickle};
    return all;
}

namespace {

const char* FailureName(Failure f) {
    switch (f) {
        case Failure::Refused: return "Refused";
        case Failure::Http500: return "Http500";
        case Failure::EmptyBody: return "EmptyBody";
        case Failure::NotJson: return "NotJson";
        case Failure::WrongTypes: return "WrongTypes";
        case Failure::MissingKeys: return "MissingKeys";
        case Failure::ErrorAnswer: return "ErrorAnswer";
        case Failure::HugeBody: return "HugeBody";
        case Failure::Stall: return "Stall";
        case Failure::Trickle: return "Trickle";
    }
    // Reached only by a value without a case above. GoogleTest accepts letters, digits and "_" in
    // a parameter's name, so "?" cannot serve as part of one.
    return "?";
}

// Recurses through objects and arrays, keeping keys and lengths, and replaces each leaf:
// {"Balance":"29.00"} becomes {"Balance":true}. The structure stays as the game expects, and the
// type of the values is what breaks.
Json WithWrongTypes(const Json& j) {
    if (j.is_object() || j.is_array()) {
        Json out = j;
        for (auto& item : out) item = WithWrongTypes(item);
        return out;
    }
    return true;
}

// Objects are emptied at the outermost level met, while arrays keep their length: [{"ID":"17"}]
// becomes [{}], and an object holding an array becomes a bare {}. Scalars inside arrays stay as
// they are.
Json WithoutKeys(const Json& j) {
    if (j.is_object()) return Json::object();
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& item : j) out.push_back(WithoutKeys(item));
        return out;
    }
    return j;
}

// An answer whose shape the row's good answer gives, or nothing for a picture row.
std::optional<Json> Shape(const Row& row) {
    // With exceptions turned off, text that does not parse gives a discarded value instead of a
    // throw; a picture row's empty `good` ends up there.
    Json j = Json::parse(row.good, nullptr, false);
    if (j.is_discarded() || !(j.is_object() || j.is_array())) return std::nullopt;
    return j;
}

std::string HugeBody(const std::optional<Json>& shape, const std::string& good) {
    if (shape && shape->is_array()) {
        // The hostile list: 16 MiB of empty records, refused by the decoded-memory bound.
        constexpr std::size_t bytes = 16u * 1024 * 1024;
        // Starting from "[", each turn adds 3 bytes while at least 5 are left, so the body ends at
        // 16,777,213 bytes, just under the 16,777,216 reserved, with 5,592,404 records.
        std::string body;
        body.reserve(bytes);
        body += '[';
        while (body.size() + 4 < bytes) body += "{},";
        // Turns the last comma into the closing bracket, so the list is well-formed JSON and size
        // is its only oddity.
        body.back() = ']';
        return body;
    }
    // A good answer padded past the largest answer read.
    std::string body = good;
    // JSON allows trailing spaces, so an object answer stays valid and only its length, one byte
    // over the limit, can get it refused.
    body.resize(platform::json::kMaxAnswerBytes + 1, ' ');
    return body;
}

// WrongTypes and MissingKeys dereference `shape`, so the caller must not ask for them without one;
// the matrix skips those pairs first.
FakeAnswer AnswerFor(Failure f, const Row& row, const std::optional<Json>& shape) {
    switch (f) {
        case Failure::Refused:
            return FakeAnswer::connection_error("Failed to connect to 127.0.0.1 port 1: Connection refused");
        case Failure::Http500: return FakeAnswer::http_status(500, "<html><body>Internal Server Error</body></html>");
        case Failure::EmptyBody: return FakeAnswer::ok("");
        case Failure::NotJson: return FakeAnswer::garbage();
        case Failure::WrongTypes: return FakeAnswer::ok(WithWrongTypes(*shape).dump());
        case Failure::MissingKeys: return FakeAnswer::ok(WithoutKeys(*shape).dump());
        case Failure::ErrorAnswer: return FakeAnswer::ok(R"({"error":2})");
        case Failure::HugeBody: return FakeAnswer::ok(HugeBody(shape, row.good));
        case Failure::Stall: return FakeAnswer::stall();
        case Failure::Trickle:
            // The matrix's last advance ends 5 seconds past the deadline, so an answer 30 seconds
            // past it is still on its way when the checks run.
            return FakeAnswer::ok(row.good).delayed_seconds(platform::http::kRequestDeadlineSeconds + 30);
    }
    return FakeAnswer::garbage();
}

using User = shell::UserControlller::User;

// Everything of the user record but the identity, to compare before and after.
std::string Describe(const User& u) {
    // Quotes keep a field that is absent (-) apart from one that is present but empty (""). A
    // field added to User is compared only once it is listed here.
    auto t = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("-"); };
    std::string rank = u.Rank ? t(u.Rank->ID) + t(u.Rank->Image) + t(u.Rank->Points) + t(u.Rank->RangePoints) +
                                    t(u.Rank->Title_en) + t(u.Rank->Title_ru)
                              : "-";
    return "ID " + t(u.ID) + " Balance " + t(u.Balance) + " VcBalance " + t(u.VcBalance) + " VcDebit " +
           t(u.VcDebit) + " CurrentBuffer " + t(u.CurrentBuffer) + " BufferMax " + t(u.BufferMax) +
           " DailyBonus " + t(u.DailyBonus) + " Skins " + t(u.Skins) + " Exp " + t(u.Exp) + " Highscore " +
           t(u.Highscore) + " InventoryCost " + t(u.InventoryCost) + " Rank " + rank + " TradeLink " +
           t(u.TradeLink) + " Promo " + t(u.Promo) + " PromoBonus " +
           std::to_string(static_cast<int>(u.PromoBonus)) + " PromoEntered " + t(u.PromoEntered);
}

}  // namespace

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
void PrintTo(Failure failure, std::ostream* os) { *os << FailureName(failure); }

std::string RowName(const ::testing::TestParamInfo<std::tuple<Row, Failure>>& info) {
    return std::get<0>(info.param).name + "_" + FailureName(std::get<1>(info.param));
}

// For suites that pair each row with a single Failure: the row's name alone is then unique, as
// long as no two rows of a file share one.
std::string RowOnlyName(const ::testing::TestParamInfo<std::tuple<Row, Failure>>& info) {
    return std::get<0>(info.param).name;
}

// An overlay without a Sprite or Widget counts as covering, so a changed layout cannot pass
// unnoticed. An active overlay faded to an alpha of 0.01 or less counts as gone.
bool BadServerTest::LoadingCovers() const {
    platform::SceneObject* o = shell::Main::loading.get();
    if (!o || !o->active_in_hierarchy()) return false;
    platform::SceneObject* sprite = o->find_child("Sprite");
    auto* widget = sprite ? sprite->get_component<platform::ui::Widget>() : nullptr;
    return !widget || widget->alpha() > 0.01f;
}

bool BadServerTest::Covered() const {
    auto covering = [](const platform::ObjectHandle& holder) {
        platform::SceneObject* o = holder.get();
        if (!o || !o->active_in_hierarchy()) return false;
        platform::SceneObject* sprite = o->find_child("Sprite");
        auto* widget = sprite ? sprite->get_component<platform::ui::Widget>() : nullptr;
        return !widget || widget->alpha() > 0.01f;
    };
    return covering(shell::Main::loading) || covering(shell::Main::fade);
}

::testing::AssertionResult BadServerTest::ScreenHasAWayOut() {
    if (!Covered()) return ::testing::AssertionSuccess();
    platform::SceneObject* panel = At("ConnectionProblem");
    platform::SceneObject* restart = At("ConnectionProblem/RestartButton");
    // The position must equal the shown one, so a panel still sliding in does not count; the
    // matrix runs on past the deadline to let it arrive.
    if (panel && restart && restart->active_in_hierarchy() &&
        panel->local_position() == shell::GetSettings::kCheckShown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen is covered (loading overlay "
                                         << (LoadingShown() ? "shown" : "hidden")
                                         << ") and the connection-problem panel is not up";
}

TEST_P(BadServerMatrix, LeavesAWayOutAndTheUserAsTheyWere) {
    const auto& [row, failure] = GetParam();
    const std::optional<Json> shape = Shape(row);
    if (!shape && (failure == Failure::WrongTypes || failure == Failure::MissingKeys))
        GTEST_SKIP() << "a picture has no fields to mangle";

    if (row.arrange) row.arrange(*this);
    // Read after `arrange`, which may store the user. The "empty" default lets a missing key
    // compare equal to itself later.
    const std::string uid = prefs->GetString("userUID", "empty");
    const std::string code = prefs->GetString("userCode", "empty");
    auto sent = [&] {
        return row.action.empty() ? http->requests_to(row.endpoint) : http->requests_to(row.endpoint, row.action);
    };
    // The user record as it was when the request went out: the good answers before it may
    // change it, the bad answer may not. Taken each frame before the answers are applied.
    std::optional<std::string> before;
    auto watch = [&] {
        runtime->add_poller([&] {
            if (!before && !sent().empty()) before = Describe(shell::UserControlller::currentUser);
        });
    };
    if (row.act) {
        Start();
        Run(3);
        // Drops what the start sent, so a request of the same action from then neither counts as
        // the row's own nor triggers the snapshot too early. The bad answer goes in only now,
        // after a start on good ones.
        http->clear_requests();
        http->rescript(row.endpoint, row.action, AnswerFor(failure, row, shape));
        watch();
        row.act(*this);
    } else {
        // Without `act` the request goes out during the start, so the bad answer must be in place
        // before it.
        http->rescript(row.endpoint, row.action, AnswerFor(failure, row, shape));
        Start();
        watch();
    }
    // Past the deadline, and the half second the connection panel takes to slide in.
    harness->advance(platform::http::kRequestDeadlineSeconds + 5, 0.25);

    // Without this the checks below could pass on a game that was never given the bad answer.
    ASSERT_FALSE(sent().empty()) << "the row never sent its request";
    ASSERT_TRUE(before);
    EXPECT_TRUE(row.way_out ? row.way_out(*this) : ScreenHasAWayOut());
    EXPECT_EQ(prefs->GetString("userUID", "empty"), uid);
    EXPECT_EQ(prefs->GetString("userCode", "empty"), code);
    const User& now = shell::UserControlller::currentUser;
    EXPECT_EQ(Describe(now), *before);
    // An absent UID or Code passes, since value_or falls back to the stored one; a present one
    // must match it.
    EXPECT_EQ(now.UID.value_or(uid), uid);
    EXPECT_EQ(now.Code.value_or(code), code);
}

}  // namespace hostile
