#pragma once
// A scripted HttpClient for tests. Answers are keyed by endpoint (the end of the URL's path,
// "/user.php", or a whole URL) and by the form's `action` field; each key holds a sequence
// of answers taken in turn, the last one repeating. Every request is recorded with its
// method, URL and fields in order.
//
//   FakeHttpClient http;
//   http.script("/user.php", "getUserData", FakeAnswer::ok(R"({"UID":"u1"})"));
//   http.script("/user.php", "sellSkin", FakeAnswer::connection_error("timed out"));
//   ... run the game code; http.poll() each frame ...
//   EXPECT_EQ(http.requests().back().field("skinId"), "17");
//
// An answer is delivered on a later poll(): by default the first poll after the request;
// `after_polls` adds polls, `after_seconds` waits on the clock given to the fake.
//
// With a clock, the fake keeps the real client's request deadline (kRequestDeadlineSeconds):
// an answer due later than that, or one that never comes (FakeAnswer::stall()), fails when the
// deadline passes, with the real client's error text. That is how a trickling or stalled
// server looks to the game.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/http/http_client.h"

namespace platform::http {

struct FakeAnswer {
    long status = 200;
    std::string body;
    bool connection_failed = false;  // no HTTP answer at all
    std::string error;               // error text of a connection failure
    TexturePtr texture;              // for get_image; when null the body is decoded as a picture
    int after_polls = 0;             // extra poll() calls before delivery
    double after_seconds = 0.0;      // clock time before delivery (needs a clock)
    bool never = false;              // never delivered; with a clock, fails at the deadline
    bool too_large = false;          // a connection failure for an answer past the size limit

    static FakeAnswer ok(std::string body);
    static FakeAnswer http_status(long status, std::string body = {});
    static FakeAnswer connection_error(std::string error = "Couldn't connect to server");
    // The failure of an answer longer than the real client takes, with its error text.
    static FakeAnswer over_size_limit();
    // A body that is no JSON, no picture and not valid UTF-8.
    static FakeAnswer garbage();
    static FakeAnswer image(TexturePtr texture);
    // A server that accepts the request and never finishes its answer.
    static FakeAnswer stall();

    FakeAnswer delayed_polls(int polls) && { after_polls = polls; return std::move(*this); }
    FakeAnswer delayed_seconds(double s) && { after_seconds = s; return std::move(*this); }
};

struct FakeRequest {
    Method method = Method::Get;
    bool image = false;  // made by get_image
    std::string url;
    FormFields fields;

    // The first value of a field; empty when absent.
    std::string field(std::string_view name) const;
    bool has_field(std::string_view name) const;
    // Field names in the order sent.
    std::vector<std::string> field_names() const;
    std::string action() const { return field("action"); }
};

class FakeHttpClient final : public HttpClient {
public:
    explicit FakeHttpClient(const Clock* clock = nullptr) : clock_(clock) {}
    // The clock of delays and of the deadline; requests already sent keep the time they were sent at.
    void set_clock(const Clock* clock) { clock_ = clock; }
    void set_deadline(double seconds) { deadline_ = seconds; }

    // Appends an answer to the sequence of (endpoint, action). An empty action matches any
    // request to the endpoint that has no more exact script. An unscripted request fails as a
    // connection error "no scripted answer for ...".
    void script(std::string endpoint, std::string action, FakeAnswer answer);
    void script(std::string endpoint, FakeAnswer answer) { script(std::move(endpoint), {}, std::move(answer)); }
    void clear_scripts() { scripts_.clear(); }
    // Replaces the whole sequence of (endpoint, action) with this one answer.
    void rescript(std::string endpoint, std::string action, FakeAnswer answer) {
        auto& answers = scripts_[{std::move(endpoint), std::move(action)}];
        answers.clear();
        answers.push_back(std::move(answer));
    }

    Completion<HttpResponse> post_form(std::string url, FormFields fields) override;
    Completion<HttpResponse> get_text(std::string url) override;
    Completion<HttpResponse> get_image(std::string url) override;
    std::size_t in_flight() const override { return pending_.size(); }
    void poll() override;

    const std::vector<FakeRequest>& requests() const { return requests_; }
    // Requests whose URL ends with `endpoint` (and whose action is `action`, when given).
    std::vector<FakeRequest> requests_to(std::string_view endpoint, std::optional<std::string_view> action = {}) const;
    void clear_requests() { requests_.clear(); }
    // Requests whose awaiting side went away before delivery.
    std::size_t dropped() const { return dropped_; }

private:
    struct Pending {
        CompletionSource<HttpResponse> source;
        FakeAnswer answer;
        bool image = false;
        int polls_left = 0;
        double due = 0.0;
        double sent = 0.0;
        bool timed = false;  // sent while the fake had a clock
    };
    Completion<HttpResponse> start(FakeRequest request);
    FakeAnswer pick(const FakeRequest& request);

    const Clock* clock_;
    double deadline_ = kRequestDeadlineSeconds;
    std::map<std::pair<std::string, std::string>, std::deque<FakeAnswer>> scripts_;
    std::vector<FakeRequest> requests_;
    std::vector<Pending> pending_;
    std::size_t dropped_ = 0;
};

}  // namespace platform::http
