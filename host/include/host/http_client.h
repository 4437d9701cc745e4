// A small HTTP client over libcurl for the updater and the update reports: one request, a
// total time-out, a capped body and a choice of which addresses may be fetched at all.
//
// Thread rules: any thread; every call builds and frees its own transfer. Blocks until the
// answer has been read or the time-out has passed.
#pragma once

#include "tesk/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesk::host {

// Which addresses a request may reach. The feed and the package address come from outside,
// so they are held to https (redirects included); loopback plain http is for test builds.
enum class UrlPolicy {
    https_only,
    https_or_loopback_http,  // also http://127.0.0.1[:port]/...; never in a shipped build
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;          // "Name: value"
    std::string body;                          // sent when not empty
    std::chrono::milliseconds timeout{30000};  // connecting, sending and reading together
    UrlPolicy policy = UrlPolicy::https_only;
    std::string user_agent;             // none when empty
    std::uint64_t max_body = 8u << 20;  // a longer answer fails the request
    // Per received chunk: its length, and the total when the answer stated a Content-Length.
    std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)> on_chunk;
    // Per received chunk, before on_chunk: its bytes (a download's digest is taken as it arrives).
    std::function<void(std::span<const std::uint8_t> bytes)> on_bytes;
    // Once set, the transfer ends within about a second ("the transfer was cancelled").
    const std::atomic<bool>* cancelled = nullptr;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Sends the request and reads the whole answer. Fails, with curl's text, when no answer came
// (refused address, connection, TLS, time-out), and when the body is longer than max_body.
// Any status is an answer.
Result<HttpResponse> http_request(const HttpRequest& request);

// Whether the policy lets the address be fetched.
bool url_allowed(const std::string& url, UrlPolicy policy);

// "404 Not Found"; a code without a standard phrase: "599 <unknown status code>".
std::string status_line(long status);

}  // namespace tesk::host
