#pragma once
// The bad-server matrix: every request the game makes, answered in each way a broken or
// hostile server can answer, on the headless harness with the scripted HTTP client.
//
// A row names one request and how to make the game send it; the matrix crosses every row
// with every Failure and checks, after the request deadline has passed:
//   - the request was sent (a row that sends nothing is a broken row, and fails);
//   - the screen has a way out: neither the loading overlay nor the dimmer covers it, or the
//     connection-problem panel is up with its restart button (a row may give its own test);
//   - the stored identity ("userUID", "userCode") is as it was;
//   - UserControlller::currentUser is as it was (UID and Code may only be the stored ones);
//   - no crash and no sanitizer report (the test build has both sanitizers).
//
// The same rows, answered well, run once more each for the field-order table
// (field_order_test.cpp): every request sent goes out with its action's fields in order.
//
// The rows so far: shell_rows.cpp (the start, the credit mirror), sections_rows.cpp (what the
// side menu's sections load, the case preview and opening, a soldier's equipment and picker,
// buying a soldier), actions_rows.cpp (selling, the spin, the squad's income, the daily bonus,
// the trade link, promo codes), quiz_rows.cpp (the quiz: slide count, first and next batch,
// slide pictures, the guess and continue events).
//
// Adding the rows of a screen: a file `tests/hostile/<folder>_rows.cpp` (picked up by the
// folder's CMakeLists), with
//
//   #include "bad_server.h"
//   namespace hostile {
//   namespace {
//   std::vector<Row> Rows() {
//       return {
//           {.name = "sellSkin", .endpoint = "/user.php", .action = "sellSkin", .good = kSellAnswer,
//            .arrange = [](BadServerTest& t) { t.StoredUser(); t.ScriptSession(); t.http->script(...); },
//            .act = [](BadServerTest& t) { t.Tap(t.Named("sellButton")); }},
//       };
//   }
//   BAD_SERVER_ROWS(Inventory, Rows());
//   }  // namespace
//   }  // namespace hostile
//
// `arrange` scripts every other request of the screen with good answers (before the scene
// loads); `act` (optional) drives the screen to send the request once the start has settled;
// without `act` the request must go out during the start. `good` is a well-formed answer of
// the request: the wrong-types and missing-keys answers are made from it.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../shell/fixture.h"

namespace hostile {

using shell::testing::ShellTest;

enum class Failure {
    Refused,      // connection refused
    Http500,      // HTTP 500 with a page
    EmptyBody,    // 200 and nothing
    NotJson,      // 200 and bytes that are no JSON (nor UTF-8, nor a picture)
    WrongTypes,   // the good answer with every text and number turned into true
    MissingKeys,  // the good answer with every object emptied
    ErrorAnswer,  // {"error":2}
    HugeBody,     // an array answer: 16 MiB of empty records; an object answer: one byte over the largest read
    Stall,        // the server takes the request and never answers
    Trickle,      // the good answer, arriving only after the request deadline
};

class BadServerTest;

struct Row {
    std::string name;      // in the test's name: letters, digits and "_" only
    std::string endpoint;  // "/user.php", or a whole URL (pictures)
    std::string action;    // the form's action; empty for a request without one
    std::string good;      // a well-formed answer; for a picture, empty
    std::function<void(BadServerTest&)> arrange = {};
    std::function<void(BadServerTest&)> act = {};
    // The row's own test of a way out; without it, the standard one above.
    std::function<::testing::AssertionResult(BadServerTest&)> way_out = {};
    // What the screen shows once its answer is in, checked after the player came back to it
    // (left_mid_request_test.cpp); nothing: the standard checks alone.
    std::function<::testing::AssertionResult(BadServerTest&)> shown = {};
    // The request is a player's action and `act` ends with the tap that sends it: the
    // one-action test (one_action_test.cpp) taps that control again, at once and while the
    // request is in flight, and the request must go out once.
    bool one_action = false;
};

// The fixture the rows drive (the menu scene with the scripted server); the matrix and the
// left-mid-request table below are its two parameterised tests.
class BadServerTest : public ShellTest {
public:
    using ShellTest::ads;
    using ShellTest::harness;
    using ShellTest::http;
    using ShellTest::prefs;
    using ShellTest::At;
    using ShellTest::LabelText;
    using ShellTest::Named;
    using ShellTest::Run;
    using ShellTest::ScriptSession;
    using ShellTest::StoredUser;
    using ShellTest::Tagged;

    // The rows' taps; the last one is remembered (for the one-action test).
    void Tap(platform::SceneObject* object) {
        last_tapped = platform::ui::handle_of(object);
        ShellTest::Tap(object);
    }
    platform::ObjectHandle last_tapped;

    // The standard test of a way out.
    ::testing::AssertionResult ScreenHasAWayOut();
    bool Covered() const;
    // The loading overlay alone (a modal's dimmer may stay up by design).
    bool LoadingCovers() const;
};

class BadServerMatrix : public BadServerTest, public ::testing::WithParamInterface<std::tuple<Row, Failure>> {};

// The same rows answered well: every request sent while a row runs goes out with the fields
// its server action takes, in that order (field_order_test.cpp has the table).
class FieldOrderTest : public BadServerMatrix {};

// The rows of players' actions (one_action), each tapped again at once and during its
// request (one_action_test.cpp).
class OneActionTest : public BadServerMatrix {};
std::vector<Row> PlayerActions(const std::vector<Row>& rows);

// Every row of every file, for the checks that look at the whole set.
std::vector<Row>& RegisteredRows();
struct RowsRegistrar {
    explicit RowsRegistrar(const std::vector<Row>& rows);
};

// A screen left mid-request (left_mid_request_test.cpp): every row with an `act`, its request
// answered well but late, the player going to another section of the side menu at one of
// these moments and coming back. While away, once the answer is in, the loading overlay the
// screen showed is hidden and the game becomes idle (motion on the hidden screen is paused);
// back, the game becomes idle again, nothing covers the screen and no label says
// "Loading..." (the answer, or the failure, is shown).
enum class Leave {
    BeforeTheAnswer,      // the frame after the request went out
    RightAfterTheAnswer,  // a tenth of a second after the answer (a door closing, a row being built)
    DuringTheMotion,      // a second after it (a wheel or a reveal row rolling)
};
class LeftMidRequest : public BadServerTest, public ::testing::WithParamInterface<std::tuple<Row, Leave>> {};

const std::vector<Failure>& AllFailures();
const std::vector<Leave>& AllLeaves();
// Test names and failure messages show a row by its name and a failure by its kind.
void PrintTo(const Row& row, std::ostream* os);
void PrintTo(Failure failure, std::ostream* os);
void PrintTo(Leave leave, std::ostream* os);
std::string RowName(const ::testing::TestParamInfo<std::tuple<Row, Failure>>& info);
std::string RowOnlyName(const ::testing::TestParamInfo<std::tuple<Row, Failure>>& info);
std::string LeaveName(const ::testing::TestParamInfo<std::tuple<Row, Leave>>& info);

}  // namespace hostile

#define BAD_SERVER_ROWS(prefix, rows)                                                                        \
    INSTANTIATE_TEST_SUITE_P(prefix, BadServerMatrix,                                                        \
                             ::testing::Combine(::testing::ValuesIn(rows), ::testing::ValuesIn(::hostile::AllFailures())), \
                             ::hostile::RowName);                                                            \
    INSTANTIATE_TEST_SUITE_P(prefix, FieldOrderTest,                                                         \
                             ::testing::Combine(::testing::ValuesIn(rows),                                   \
                                                ::testing::Values(::hostile::Failure::Refused)),             \
                             ::hostile::RowOnlyName);                                                        \
    INSTANTIATE_TEST_SUITE_P(prefix, LeftMidRequest,                                                         \
                             ::testing::Combine(::testing::ValuesIn(rows), ::testing::ValuesIn(::hostile::AllLeaves())), \
                             ::hostile::LeaveName);                                                          \
    INSTANTIATE_TEST_SUITE_P(prefix, OneActionTest,                                                          \
                             ::testing::Combine(::testing::ValuesIn(::hostile::PlayerActions(rows)),         \
                                                ::testing::Values(::hostile::Failure::Refused)),             \
                             ::hostile::RowOnlyName);                                                        \
    const ::hostile::RowsRegistrar prefix##_registered{rows}
