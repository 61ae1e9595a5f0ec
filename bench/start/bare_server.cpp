// The floor of the demo server's memory figure: bare cpp-httplib on a free loopback port,
// printing its address on the first line as the demo server does, answering the posts of the
// load ("create" and "getUserData") with a user record of the same size that carries the
// player's UID, on as many worker threads as the demo server has.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };  // the demo server's worker count
    server.Post("/skins/api/v11/user.php", [](const httplib::Request& req, httplib::Response& res) {
        std::string uid = req.has_param("UID") ? req.get_param_value("UID") : "u-" + std::to_string(std::rand());
        std::string body = R"({"ID":"7","UID":")" + uid +
                           R"(","Code":"c0de","Balance":"1000","VcBalance":"0","VcDebit":"0","CurrentBuffer":"0",)"
                           R"("BufferMax":"10","DailyBonus":"0","Exp":"50","Highscore":"0","InventoryCost":"0",)"
                           R"("Rank":{"ID":"1","Image":"","Points":"0","RangePoints":"100","Title_en":"Recruit",)"
                           R"("Title_ru":"Novobranets"},"TradeLink":"","Promo":"P","PromoBonus":0,"PromoEntered":""})";
        res.set_content(body, "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::printf("http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();  // until the benchmark ends it (SIGTERM)
    return 0;
}
