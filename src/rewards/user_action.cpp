/*
 * Turns one posted user action into a single outcome: transport results map straight to their
 * kinds, and an answered body must also decode as a user record to count as accepted.
 */
#include "rewards/user_action.h"

#include "shell/net.h"
#include "shell/platform_access.h"

namespace rewards {

using shell::UserControlller;
using Outcome = shell::net::ActionResult::Outcome;

platform::Task<UserAnswer> PostUserAction(std::string action, shell::net::ActionForm form) {
    // The action name is passed on without a move because the warning for an unreadable answer
    // still needs it.
    auto result = co_await shell::net::PostAction(UserControlller::ApiUrl(), action, std::move(form));
    UserAnswer out;
    switch (result.outcome) {
        case Outcome::Failed: out.kind = UserAnswer::Kind::Failed; co_return out;
        case Outcome::Empty: out.kind = UserAnswer::Kind::Empty; co_return out;
        case Outcome::Refused: out.kind = UserAnswer::Kind::Refused; co_return out;
        case Outcome::Answered: break;
    }
    auto user = UserControlller::DecodeUser(result.body());
    if (!user) {
        shell::Platform::log().warn("{} answer: {}", action, user.error());
        out.kind = UserAnswer::Kind::Unreadable;
        co_return out;
    }
    out.kind = UserAnswer::Kind::Accepted;
    out.user = std::move(*user);
    co_return out;
}

}  // namespace rewards
