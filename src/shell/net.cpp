/*
 * Turns the platform's HTTP client into awaitable requests. The three plain requests look the
 * client up on each call and pass its answer on unchanged, or return a ready-made failed answer
 * without one. PostAction builds on PostForm: it puts the credentials in front of the form, waits,
 * then sorts the answer into one outcome.
 */
#include "shell/net.h"

#include "shell/platform_access.h"
#include "shell/user_controlller.h"

namespace shell::net {

using platform::http::HttpResponse;

namespace {
HttpResponse no_client() {
    HttpResponse r;
    r.failed = true;
    r.error = "no HTTP client";
    return r;
}
}  // namespace

platform::Task<HttpResponse> PostForm(std::string url, platform::http::FormFields fields) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->post_form(std::move(url), std::move(fields));
}

platform::Task<ActionResult> PostAction(std::string url, std::string action, platform::http::FormFields fields,
                                        AnswerChecks checks) {
    platform::http::FormFields form = UserControlller::Credentials();
    // Copied, not moved, because the log lines after the wait still name the action.
    form.emplace_back("action", action);
    for (auto& field : fields) form.push_back(std::move(field));
    ActionResult result;
    result.answer = co_await PostForm(std::move(url), std::move(form));
    auto& log = Platform::log();
    // The order matters: a failed request may also have an empty body, and it must count as Failed
    // before the body is judged.
    if (result.answer.failed) {
        result.outcome = ActionResult::Outcome::Failed;
        log.warn("{}: {}", action, result.answer.error);
    } else if (checks.empty_body && EmptyBody(result.answer)) {
        result.outcome = ActionResult::Outcome::Empty;
        log.info("{}: empty answer", action);
    } else if (checks.error_answer && !ErrorsHandler::ResponseIsValid(result.answer.body)) {
        // This check also acts: for an error answer it hides the loading overlay and raises the
        // error banner.
        result.outcome = ActionResult::Outcome::Refused;
        // The check above yields only a bool, so the code is decoded again here; when it can't be
        // read, error stays empty and the log shows "?".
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
    co_return co_await http->get_text(std::move(url));
}

platform::Task<HttpResponse> GetImage(std::string url) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->get_image(std::move(url));
}

}  // namespace shell::net
