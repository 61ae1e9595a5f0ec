// The price-guess quiz: slides by identifier, guesses, the rewarded continue and the free-case
// report. Slide n is catalog skin n.

#include <algorithm>

#include "server/game.h"

namespace skins::server {
namespace {
constexpr std::size_t kMaxSlidesPerRequest = 64;
}

Reply Game::quiz(Ctx& ctx) {
    const std::string action = *ctx.fields.get("action");
    if (action == "show") {
        const std::string* slides = ctx.fields.get("slides");
        if (!slides || slides->empty()) return bad_request("slides");
        Json list = Json::array();
        std::string_view rest = *slides;
        std::size_t count = 0;
        while (true) {
            std::size_t comma = rest.find(',');
            auto id = parse_bounded(rest.substr(0, comma), 1, static_cast<std::int64_t>(content_.skins.size()));
            if (!id || ++count > kMaxSlidesPerRequest) return bad_request("slides");
            const Skin& s = *content_.skin(*id);
            list.push_back(skin_record(s, ctx.origin, std::to_string(s.id)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        return json_reply(list);
    }

    UserRow& u = ctx.user;
    if (action == "guess") {
        const std::string* guessed = ctx.fields.get("guessed");
        if (!guessed || (*guessed != "true" && *guessed != "false")) return bad_request("guessed");
        auto claimed = ctx.fields.bounded("highscore", 0, 1'000'000'000);
        if (!claimed) return bad_request("highscore");
        if (*guessed == "true") {
            if (u.quiz_lost) {  // a right guess after a loss that was not continued: a new run
                u.quiz_streak = 0;
                u.quiz_continues = 0;
                u.quiz_lost = 0;
            }
            ++u.quiz_streak;
            // What the lose menu shows for each point of the run.
            u.exp += rules::kQuizRightExp;
            u.balance += rules::kQuizRightCents;
            // The record is the run the server counted, and never more than the client claims.
            u.highscore = std::max(u.highscore, std::min(u.quiz_streak, *claimed));
        } else {
            u.quiz_lost = 1;
        }
    } else if (action == "rewarded_continue") {
        if (u.quiz_lost && u.quiz_continues < settings_.videos_per_session) {
            u.quiz_lost = 0;
            ++u.quiz_continues;
        }
    } else {  // rewarded_case: the report that a free-case placement was watched
        ++u.rewarded_reports;
    }
    save_user(u);
    return json_reply(Json{{"result", "ok"}});
}

}  // namespace skins::server
