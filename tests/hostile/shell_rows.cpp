// The shell's requests: the start (create, fetch, settings, the rank picture, the referral
// bonus) and the credit mirror.

#include "bad_server.h"
#include "shell/main_screen.h"

namespace hostile {
namespace {

using platform::http::FakeAnswer;
using shell::testing::picture;
using shell::testing::settings_json;
using shell::testing::user_json;

// The rankPicture row takes this whole address as its endpoint, where the other rows name a script
// path.
const std::string kRankPicture = "http://127.0.0.1:1/rank/1.png";

// Each row pairs a request with the answer a working server would give. Designated initializers
// must keep the order in which Row declares its fields, and a field left out, such as act, takes
// its default.
std::vector<Row> Rows() {
    return {
        {.name = "create",
         .endpoint = "/user.php",
         .action = "create",
         .good = user_json("new-uid", "new-code"),
         .arrange = [](BadServerTest& t) { t.ScriptSession(); }},
        {.name = "getUserData",
         .endpoint = "/user.php",
         .action = "getUserData",
         .good = user_json(),
         .arrange =
             [](BadServerTest& t) {
                 // The create row alone leaves this call out, so it is the one row arranged
                 // without a stored user.
                 t.StoredUser();
                 t.ScriptSession();
             }},
        {.name = "settings",
         .endpoint = "/settings.php",
         .action = "",
         .good = settings_json(),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 t.ScriptSession();
             }},
        {.name = "rankPicture",
         .endpoint = kRankPicture,
         .action = "",
         .good = "",
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 t.ScriptSession();
             }},
        {.name = "getPromoBonus",
         .endpoint = "/user.php",
         .action = "getPromoBonus",
         .good = user_json(),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 // The third argument is a bare JSON member without braces. Only the session's
                 // answer carries PromoBonus here; the row's good answer is the plain user.
                 t.ScriptSession(user_json("u-1", "c0de-secret", R"("PromoBonus":1)"));
             }},
        {.name = "updateVcBalance",
         .endpoint = "/user.php",
         .action = "updateVcBalance",
         .good = user_json("u-1", "c0de-secret", R"("VcBalance":"5")"),
         .arrange =
             [](BadServerTest& t) {
                 // The act below passes 5, and the good answer carries the same balance back as
                 // the quoted string "5".
                 t.StoredUser();
                 t.ScriptSession();
             },
         .act = [](BadServerTest&) { shell::Main::UpdateVcBalance(5); }},
    };
}

// squad_rows.cpp has a Rows of its own; the unnamed namespace keeps the two apart at link time.
BAD_SERVER_ROWS(Shell, Rows());

}  // namespace
}  // namespace hostile
