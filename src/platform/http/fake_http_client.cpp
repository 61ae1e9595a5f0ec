/*
 * Answers HTTP requests from a script held in memory, with no network. An answer is queued under
 * an endpoint and an action; a request picks its answer the moment it starts, is recorded for
 * later inspection, and waits in a pending list. Nothing completes until poll() runs, which
 * decides by poll count, clock and deadline which pending requests are due and then fills their
 * completions. An answer must therefore be scripted before the request it is meant for is made.
 */
#include "platform/http/fake_http_client.h"

#include <algorithm>

#include "platform/http/image_decode.h"

namespace platform::http {

namespace {

// The path of a URL for matching, or the URL itself when it does not parse.
std::string path_of(const std::string& url) {
    auto parts = parse_url(url);
    return parts ? parts->path : url;
}

// The path test is a plain suffix match with no boundary check: "sell" matches both "/api/sell"
// and "/resell". An empty endpoint matches every URL.
bool endpoint_matches(const std::string& url, std::string_view endpoint) {
    if (url == endpoint) return true;
    return path_of(url).ends_with(endpoint);
}

}  // namespace

FakeAnswer FakeAnswer::ok(std::string body) {
    FakeAnswer a;
    a.body = std::move(body);
    return a;
}

FakeAnswer FakeAnswer::http_status(long status, std::string body) {
    FakeAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

FakeAnswer FakeAnswer::connection_error(std::string error) {
    FakeAnswer a;
    a.status = 0;
    a.connection_failed = true;
    a.error = std::move(error);
    return a;
}

FakeAnswer FakeAnswer::over_size_limit() {
    // The number is the default HttpSettings::max_body, 48 * 1024 * 1024, and the wording is that
    // of the curl client's own size failure. It is a literal, so it does not follow a change of
    // that default.
    FakeAnswer a = connection_error("answer larger than 50331648 bytes");
    a.too_large = true;
    return a;
}

FakeAnswer FakeAnswer::garbage() {
    FakeAnswer a;
    // The explicit length carries the string past its embedded zero byte, where a plain C string
    // would end.
    a.body = std::string("\x89\xff{\"<html>\0\x01 [}]", 15) + "\xd0 not json at all";
    return a;
}

FakeAnswer FakeAnswer::stall() {
    FakeAnswer a;
    a.never = true;
    return a;
}

FakeAnswer FakeAnswer::image(TexturePtr texture) {
    FakeAnswer a;
    a.texture = std::move(texture);
    return a;
}

// The first field of that name wins. A missing field and an empty one both give an empty string;
// has_field tells them apart.
std::string FakeRequest::field(std::string_view name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return {};
}

bool FakeRequest::has_field(std::string_view name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

std::vector<std::string> FakeRequest::field_names() const {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.first);
    return out;
}

// Repeated calls with the same pair queue up: after A and then B, successive requests get A, B, B
// and so on. An empty action stands for any action.
void FakeHttpClient::script(std::string endpoint, std::string action, FakeAnswer answer) {
    scripts_[{std::move(endpoint), std::move(action)}].push_back(std::move(answer));
}

FakeAnswer FakeHttpClient::pick(const FakeRequest& request) {
    std::string action = request.action();
    std::deque<FakeAnswer>* exact = nullptr;
    std::deque<FakeAnswer>* any = nullptr;
    std::size_t exact_len = 0, any_len = 0;
    // The longest matching endpoint wins, an exact action before "any action".
    for (auto& [key, answers] : scripts_) {
        if (answers.empty() || !endpoint_matches(request.url, key.first)) continue;
        // The comparison is >= because the best length starts at 0, so an empty endpoint can still
        // be chosen.
        if (!key.second.empty() && key.second == action && key.first.size() >= exact_len) {
            exact = &answers;
            exact_len = key.first.size();
        } else if (key.second.empty() && key.first.size() >= any_len) {
            any = &answers;
            any_len = key.first.size();
        }
    }
    // An exact action wins even when an any-action entry has a longer endpoint.
    std::deque<FakeAnswer>* chosen = exact ? exact : any;
    if (!chosen)
        return FakeAnswer::connection_error("no scripted answer for " + request.url +
                                            (action.empty() ? "" : " action " + action));
    FakeAnswer a = chosen->front();
    if (chosen->size() > 1) chosen->pop_front();  // the last answer repeats
    return a;
}

Completion<HttpResponse> FakeHttpClient::start(FakeRequest request) {
    Pending p;
    p.answer = pick(request);
    p.image = request.image;
    p.polls_left = p.answer.after_polls;
    p.sent = clock_ ? clock_->now() : 0.0;
    p.timed = clock_ != nullptr;
    // Without a clock the request counts as sent at 0, and poll() also reads the time as 0.
    p.due = p.sent + p.answer.after_seconds;
    requests_.push_back(std::move(request));
    // Taken before p is moved into the list, since p.source is moved along with it.
    Completion<HttpResponse> c = p.source.completion();
    pending_.push_back(std::move(p));
    return c;
}

Completion<HttpResponse> FakeHttpClient::post_form(std::string url, FormFields fields) {
    return start(FakeRequest{Method::Post, false, std::move(url), std::move(fields)});
}
Completion<HttpResponse> FakeHttpClient::get_text(std::string url) {
    return start(FakeRequest{Method::Get, false, std::move(url), {}});
}
Completion<HttpResponse> FakeHttpClient::get_image(std::string url) {
    return start(FakeRequest{Method::Get, true, std::move(url), {}});
}

void FakeHttpClient::poll() {
    double now = clock_ ? clock_->now() : 0.0;
    // Delivery may start new requests from resumed code only after run_due, never from
    // here, so the list is stable while it is walked; taken out first anyway.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Checked first, so a request nobody waits for counts as dropped and never as timed out.
        if (it->source.abandoned()) {
            ++dropped_;
            it = pending_.erase(it);
            continue;
        }
        // An answer due exactly at the deadline is still delivered; only a later one is late.
        const bool late = it->answer.never || it->answer.after_seconds > deadline_;
        // With a deadline of 20 s, an answer set for 30 s fails at 20 s. A request started without
        // a clock never times out, so a stalled one stays pending until abandoned.
        if (late && it->timed && clock_ && now >= it->sent + deadline_) {
            HttpResponse r;
            r.failed = true;
            r.error = "no complete answer within the request deadline of " +
                      std::to_string(static_cast<long>(deadline_ * 1000)) + " ms";
            it->source.set(std::move(r));
            it = pending_.erase(it);
            continue;
        }
        if (it->answer.never || (late && it->timed)) {
            ++it;
            continue;
        }
        // With a count of 2, two polls pass and the third can deliver. The count runs down even
        // while the delay in seconds is still open; both must be over.
        if (it->polls_left > 0) {
            --it->polls_left;
            ++it;
            continue;
        }
        // Without a clock, now stays at 0 and below due, so an answer with a delay in seconds is
        // held back.
        if (it->answer.after_seconds > 0 && now < it->due) {
            ++it;
            continue;
        }
        due.push_back(std::move(*it));
        it = pending_.erase(it);
    }
    for (auto& p : due) {
        const FakeAnswer& a = p.answer;
        HttpResponse r;
        r.status = a.connection_failed ? 0 : a.status;
        if (a.connection_failed) {
            r.failed = true;
            r.too_large = a.too_large;
            r.error = a.error.empty() ? "connection failed" : a.error;
        } else if (a.status >= 400) {
            // The body is kept with the failure, as the curl client does. Statuses below 400 count
            // as success, and a 3xx is not followed.
            r.failed = true;
            r.error = "HTTP error " + std::to_string(a.status);
            r.body = a.body;
        } else if (p.image) {
            // A ready texture skips decoding; otherwise the body goes through decode_image, so
            // encoded picture bytes can be scripted too.
            if (a.texture) {
                r.texture = a.texture;
            } else {
                auto picture = decode_image(a.body);
                if (picture) {
                    r.texture = std::make_shared<const Texture>(std::move(*picture));
                } else {
                    r.failed = true;
                    r.error = "picture: " + picture.error();
                }
            }
        } else {
            r.body = a.body;
        }
        p.source.set(std::move(r));
    }
}

// No action means every request to the endpoint; unlike in script(), an empty one selects only
// requests whose action() is empty. The results are copies, in the order the requests were
// started, whatever became of them.
std::vector<FakeRequest> FakeHttpClient::requests_to(std::string_view endpoint,
                                                     std::optional<std::string_view> action) const {
    std::vector<FakeRequest> out;
    for (const auto& r : requests_)
        if (endpoint_matches(r.url, endpoint) && (!action || r.action() == *action)) out.push_back(r);
    return out;
}

}  // namespace platform::http
