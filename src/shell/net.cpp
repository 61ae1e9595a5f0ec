/*
 * Sends HTTP requests as coroutines and sorts the answer to a player's action into an outcome the
 * caller can branch on. PostAction fills the form's placeholders through FillForm, sends the
 * result through PostForm and then judges the answer by the checks it was given. The HTTP client
 * is looked up at the start of each request, and a missing one becomes an ordinary failed answer.
 */
#include "shell/net.h"

#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace shell::net {

using platform::http::HttpResponse;

namespace {
// Has the shape of a failed request, so callers need to test only `failed`.
HttpResponse no_client() {
    HttpResponse r;
    r.failed = true;
    r.error = "no HTTP client";
    return r;
}
}  // namespace

// Either sign is enough: the client's own flag or a decoder error that names the size. The request
// functions here pass no decoder text, so only the flag counts for them.
bool ShowIfTooLarge(const HttpResponse& answer, std::string_view decode_error) {
    if (!answer.too_large && !platform::json::is_size_refusal(decode_error)) return false;
    ErrorsHandler::ShowErrorStatic(ErrorsHandler::ErrorsEnum::ANSWER_TOO_LARGE);
    return true;
}

// The parameters are taken by value because the coroutine can outlive the caller's strings;
// references could dangle across the await.
platform::Task<HttpResponse> PostForm(std::string url, platform::http::FormFields fields) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    auto answer = co_await http->post_form(std::move(url), std::move(fields));
    ShowIfTooLarge(answer);
    co_return answer;
}

// With the action "sellSkin", a form of kUID, kAction and {"skinId", "7"} becomes UID,
// action=sellSkin and skinId=7, in that order.
platform::http::FormFields FillForm(const ActionForm& form, const std::string& action) {
    const auto& user = UserControlller::currentUser;
    platform::http::FormFields out;
    out.reserve(form.size());
    for (const auto& field : form) {
        if (!field.slot) {
            out.emplace_back(field.name, field.value);
            continue;
        }
        switch (*field.slot) {
            // An unset credential is still sent, as an empty value, so the field keeps its place
            // in the form.
            case Slot::UID: out.emplace_back("UID", user.UID.value_or("")); break;
            case Slot::code: out.emplace_back("code", user.Code.value_or("")); break;
            case Slot::action: out.emplace_back("action", action); break;
        }
    }
    return out;
}

platform::Task<ActionResult> PostAction(std::string url, std::string action, ActionForm form, AnswerChecks checks) {
    // Looks at placeholders only: a plain field that happens to be named "UID" does not satisfy
    // the check below.
    auto has = [&](Slot slot) {
        for (const auto& field : form)
            if (field.slot == slot) return true;
        return false;
    };
    ActionResult result;
    auto& log = Platform::log();
    if (!has(Slot::UID) || !has(Slot::code)) {
        // The outcome needs no setting here, since a new ActionResult starts as Failed.
        result.answer.failed = true;
        result.answer.error = "the form names no UID or no code";
        log.error("{}: {}, not sent", action, result.answer.error);
        co_return result;
    }
    result.answer = co_await PostForm(std::move(url), FillForm(form, action));
    // The order of these tests matters. An empty body has no error marker and would otherwise
    // count as answered, which is what happens when the empty_body check is off.
    if (result.answer.failed) {
        result.outcome = ActionResult::Outcome::Failed;
        log.warn("{}: {}", action, result.answer.error);
    } else if (checks.empty_body && EmptyBody(result.answer)) {
        result.outcome = ActionResult::Outcome::Empty;
        log.info("{}: empty answer", action);
    } else if (checks.error_answer && !ErrorsHandler::ResponseIsValid(result.answer.body)) {
        // ResponseIsValid has already dealt with the overlay and the banner; the second decode
        // only fetches the code for the caller. If it fails, `error` stays empty and the log shows
        // "?".
        result.outcome = ActionResult::Outcome::Refused;
        if (auto error = platform::json::decode_lenient<ErrorsHandler::Error>(result.answer.body))
            result.error = error->error;
        log.info("{}: refused with error {}", action, result.error ? std::to_string(int(*result.error)) : "?");
    } else {
        result.outcome = ActionResult::Outcome::Answered;
        log.debug("{}: answered", action);
    }
    co_return result;
}

platform::Task<HttpResponse> GetText(std::string url) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    auto answer = co_await http->get_text(std::move(url));
    ShowIfTooLarge(answer);
    co_return answer;
}

platform::Task<HttpResponse> GetImage(std::string url) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->get_image(std::move(url));
}

}  // namespace shell::net
