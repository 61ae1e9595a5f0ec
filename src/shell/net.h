#pragma once
// Requests as tasks: each returns the completed answer, or a failed one when the app has
// no HTTP client. The form is sent in the order given.
//
// A player's action (a post that carries the credentials) is one PostAction call. The call
// writes its whole form in the order the server's action takes it, with placeholders where
// the player's UID, access code and the action's name go:
//
//   net::ActionForm form{net::kUID, net::kCode, net::kAction, {"skinId", skin.ID.value_or("")}};
//   auto result = co_await net::PostAction(Api::GenerateUrl(Api::urls.user), "sellSkin", std::move(form));
//   if (!result) co_return;                       // failed, empty or refused: logged and shown
//   auto user = UserControlller::DecodeUser(result.body());
//   if (!user) { Platform::log().warn("sellSkin answer: {}", user.error()); co_return; }
//
// (The form is built in a local: GCC rejects a braced list inside the awaited call.)
// Other posts (the creation, the case preview, the slides) and the GETs use PostForm and
// GetText.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/task.h"
#include "platform/http/http_client.h"
#include "shell/notifications.h"

namespace shell::net {

// Placeholders of an action's form, filled when it is sent: the player's UID and access code
// (of UserControlller::currentUser) and the action's name.
enum class Slot { UID, code, action };
inline constexpr Slot kUID = Slot::UID;
inline constexpr Slot kCode = Slot::code;
inline constexpr Slot kAction = Slot::action;

// One field of an action's form: a placeholder, or a name and its text.
struct ActionField {
    ActionField(Slot s) : slot(s) {}  // NOLINT: a placeholder reads as itself in a form
    ActionField(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    std::optional<Slot> slot;
    std::string name;
    std::string value;
};
// An action's form in the order it is sent.
using ActionForm = std::vector<ActionField>;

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

// Posts `form` in its order with its placeholders filled (`action` is the name sent for
// kAction, and the request's name in the log line); judges the answer by `checks` and logs
// one line with the action and the outcome (never the code). A form without both kUID and
// kCode is no player's action: it fails without being sent.
platform::Task<ActionResult> PostAction(std::string url, std::string action, ActionForm form,
                                        AnswerChecks checks = {});

// The form as it goes on the wire, placeholders filled.
platform::http::FormFields FillForm(const ActionForm& form, const std::string& action);

platform::Task<platform::http::HttpResponse> PostForm(std::string url, platform::http::FormFields fields);
platform::Task<platform::http::HttpResponse> GetText(std::string url);
platform::Task<platform::http::HttpResponse> GetImage(std::string url);

// An answer refused for its size (by the HTTP client or by the decoder, whose error is
// `decode_error`) is told to the player in the error banner; true when it was one.
bool ShowIfTooLarge(const platform::http::HttpResponse& answer, std::string_view decode_error = {});

// The body holds no answer worth reading (empty text).
inline bool EmptyBody(const platform::http::HttpResponse& answer) { return answer.body.empty(); }

}  // namespace shell::net
