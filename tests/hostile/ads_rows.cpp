// The offerwall's request: clearing the server's debit after the SDK spent it (the
// rewards' requests are rows of actions_rows.cpp).

#include "ads/offerwall_panel.h"
#include "bad_server.h"

namespace hostile {
namespace {

using shell::testing::user_json;

std::vector<Row> Rows() {
    return {
        {.name = "resetVcDebit",
         .endpoint = "/user.php",
         .action = "resetVcDebit",
         .good = user_json("u-1", "c0de-secret", R"("VcDebit":"0")"),
         .arrange =
             [](BadServerTest& t) {
                 t.StoredUser();
                 t.ScriptSession();
             },
         .act =
             [](BadServerTest& t) {
                 auto* panel = t.At("TopBar")->get_component<ads::OfferwallPanel>();
                 panel->start_task(panel->ResetVcDebitCoroutine());
             }},
    };
}

BAD_SERVER_ROWS(Ads, Rows());

}  // namespace
}  // namespace hostile
