/*
 * Turns ad SDK callbacks into strings in the order they arrive, so a test can compare a whole
 * sequence, values and error texts included, in one assertion. A test that needs its own reaction
 * derives from the listener and calls the base method first, which keeps the record complete. The
 * listener does not clear the record itself; a test interested only in later notifications empties
 * it.
 */
#pragma once
// A listener that writes down every notification as a line of text.

#include <string>
#include <vector>

#include "platform/ads/ad_sdk.h"

namespace test_ads {

struct RecordingListener : platform::ads::AdListener {
    using PlacementPtr = platform::ads::PlacementPtr;
    std::vector<std::string> heard;
    // Lets a test check identity, which the text cannot, since two placements may share a name. A
    // request failure leaves it as it was.
    PlacementPtr last_placement;

    void note(std::string s) { heard.push_back(std::move(s)); }
    void on_connect_success() override { note("connected"); }
    void on_connect_failure(const std::string& e) override { note("connect failed: " + e); }
    void on_request_success(const PlacementPtr& p) override { last_placement = p, note("request success " + p->name()); }
    void on_request_failure(const PlacementPtr& p, const std::string& e) override {
        note("request failed " + p->name() + ": " + e);
    }
    void on_content_ready(const PlacementPtr& p) override { last_placement = p, note("ready " + p->name()); }
    void on_content_dismissed(const PlacementPtr& p) override { last_placement = p, note("dismissed " + p->name()); }
    void on_currency_balance(const std::string& c, int b) override { note("balance " + c + " " + std::to_string(b)); }
    void on_currency_balance_failure(const std::string& e) override { note("balance failed: " + e); }
    void on_spend_answer(const std::string& c, int b) override { note("spent, " + c + " " + std::to_string(b)); }
    void on_spend_failure(const std::string& e) override { note("spend failed: " + e); }
    void on_award_answer(const std::string& c, int b) override { note("awarded, " + c + " " + std::to_string(b)); }
    void on_award_failure(const std::string& e) override { note("award failed: " + e); }
};

}  // namespace test_ads
