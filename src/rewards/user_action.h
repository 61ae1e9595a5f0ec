#pragma once
// The user actions of the rewards screens: a player's action on the user endpoint whose
// answer is the updated user record (shell::net::PostAction, then DecodeUser). The outcome
// says how far the answer got; only `Accepted` carries a record, decoded (with UID and Code)
// before anyone acts on it.

#include <string>

#include "platform/core/task.h"
#include "platform/http/http_client.h"
#include "shell/net.h"
#include "shell/user_controlller.h"

namespace rewards {

struct UserAnswer {
    enum class Kind {
        Failed,      // connection error or HTTP error status (logged)
        Empty,       // an empty body
        Refused,     // an error answer: the overlay hidden and the error shown by the error-answer test
        Unreadable,  // not a user record (logged)
        Accepted,
    };
    Kind kind = Kind::Failed;
    shell::UserControlller::User user;  // set when Accepted
};

// Sends `form` in its order (placeholders filled, as shell::net::PostAction does).
platform::Task<UserAnswer> PostUserAction(std::string action, shell::net::ActionForm form);

}  // namespace rewards
