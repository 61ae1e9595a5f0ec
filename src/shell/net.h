#pragma once
// Requests as tasks: each returns the completed answer, or a failed one when the app has
// no HTTP client. The form is sent in the order given.
//
// A player's action (a post that carries the credentials) is one PostAction call:
//
//   auto result = co_await net::PostAction(Api::GenerateUrl(Api::urls.user), "sellSkin",
//                                          {{"skinId", skin.ID.value_or("")}});
//   if (!result) co_return;                       // failed, empty or refused: logged and shown
//   auto user = UserControlller::DecodeUser(result.body());
//   if (!user) { Platform::log().warn("sellSkin answer: {}", user.error()); co_return; }
//
// Other posts (the creation, the case preview, the slides) and the GETs use PostForm and
// GetText.

#include <optional>
#include <string>

#include "platform/core/task.h"
#include "platform/http/http_client.h"
#include "shell/notifications.h"

namespace shell::net {

// Which answers PostAction judges before the caller sees them.
struct AnswerChecks {
    bool empty_body = true;    // the empty text is Outcome::Empty
    bool error_answer = true;  // {"error": N} is Outcome::Refused, shown to the player
};
inline constexpr AnswerChecks kNoChecks{false, false};

struct ActionResult {
    enum class Outcome {
        Answered,  // an answer to decode
        Empty,     // the body is the empty text
        Refused,   // an error answer: the loading overlay is hidden and the error shown
        Failed,    // connection error or HTTP error status; the error text is logged
    };
    Outcome outcome = Outcome::Failed;
    platform::http::HttpResponse answer;                // as received
    std::optional<ErrorsHandler::ErrorsEnum> error;  // Refused: the code, when it reads

    const std::string& body() const { return answer.body; }
    explicit operator bool() const { return outcome == Outcome::Answered; }
};

// Posts UID, code (of UserControlller::currentUser), then action, then `fields` in their
// order; judges the answer by `checks` and logs one line with the action and the outcome
// (never the code).
platform::Task<ActionResult> PostAction(std::string url, std::string action, platform::http::FormFields fields = {},
                                        AnswerChecks checks = {});

platform::Task<platform::http::HttpResponse> PostForm(std::string url, platform::http::FormFields fields);
platform::Task<platform::http::HttpResponse> GetText(std::string url);
platform::Task<platform::http::HttpResponse> GetImage(std::string url);

// The body holds no answer worth reading (empty text).
inline bool EmptyBody(const platform::http::HttpResponse& answer) { return answer.body.empty(); }

}  // namespace shell::net
