#include "rewards/user_action.h"

#include <string>

#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/platform_access.h"

namespace rewards {

using shell::UserControlller;

platform::Task<UserAnswer> PostUserAction(std::string_view action, platform::http::FormFields form) {
    const std::string name(action);
    auto& log = shell::Platform::log();
    auto answer = co_await shell::net::PostForm(UserControlller::ApiUrl(), std::move(form));
    UserAnswer out;
    if (answer.failed) {
        log.warn("{}: {}", name, answer.error);
        co_return out;
    }
    if (shell::net::EmptyBody(answer)) {
        log.warn("{}: empty answer", name);
        out.kind = UserAnswer::Kind::Empty;
        co_return out;
    }
    if (!shell::ErrorsHandler::ResponseIsValid(answer.body)) {
        out.kind = UserAnswer::Kind::Refused;
        co_return out;
    }
    auto user = UserControlller::DecodeUser(answer.body);
    if (!user) {
        log.warn("{} answer: {}", name, user.error());
        out.kind = UserAnswer::Kind::Unreadable;
        co_return out;
    }
    out.kind = UserAnswer::Kind::Accepted;
    out.user = std::move(*user);
    co_return out;
}

}  // namespace rewards
