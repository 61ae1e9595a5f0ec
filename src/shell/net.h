#pragma once
// Requests as tasks: each returns the completed answer, or a failed one when the app has
// no HTTP client. The form is sent in the order given.
//
//   auto answer = co_await shell::net::PostForm(url, {{"action", "getUserData"}, ...});
//   if (answer.failed) { Platform::log().warn("getUserData: {}", answer.error); co_return; }

#include <string>

#include "platform/core/task.h"
#include "platform/http/http_client.h"

namespace shell::net {

platform::Task<platform::http::HttpResponse> PostForm(std::string url, platform::http::FormFields fields);
platform::Task<platform::http::HttpResponse> GetText(std::string url);
platform::Task<platform::http::HttpResponse> GetImage(std::string url);

// The body holds no answer worth reading (empty text).
inline bool EmptyBody(const platform::http::HttpResponse& answer) { return answer.body.empty(); }

}  // namespace shell::net
