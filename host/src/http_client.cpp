/*
 * Fetches a URL with libcurl into memory and returns status and body, or an Error telling why the
 * transfer failed. http_request checks the URL with url_allowed, sets up one curl handle for the
 * call and blocks until the transfer ends. Curl hands each piece to receive, which holds the body
 * to max_body and runs the caller's callbacks. As receive can only tell curl to stop, it leaves
 * the reason in the Transfer they share, where http_request looks before the general curl error.
 */
#include "host/http_client.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

namespace tesk::host {
namespace {

constexpr std::uint64_t k_small_body = std::uint64_t{8} << 20;
constexpr long k_large_buffer = 256L << 10;

// Lives on http_request's stack and reaches receive as a plain pointer, so it must stay in place
// while curl_easy_perform runs. Request and handle are borrowed.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* curl = nullptr;
    std::string body;
    bool too_long = false;
    bool callback_failed = false;
};

// Curl reports -1 when no length was stated; cast unchecked, that would become a huge unsigned
// number, so it turns into nullopt.
std::optional<std::uint64_t> stated_length(CURL* curl) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

// A large body is written once, front to back, into memory no page of which has been touched:
// huge pages cut its page faults, which otherwise cost more than the transfer itself.
void advise_large_fill(std::string& body) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t k_huge = std::uintptr_t{2} << 20;
    if (body.capacity() < 4 * k_huge)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    // Rounds the start up and the end down to 2 MiB borders, so the advice stays inside the
    // buffer. With begin at 0x10010 and a capacity of 10 MiB, first is 0x200000 and last 0xA00000:
    // 8 MiB, or four huge pages.
    const std::uintptr_t first = (begin + k_huge - 1) & ~(k_huge - 1);
    const std::uintptr_t last = (begin + body.capacity()) & ~(k_huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // advice only: failure is harmless
#else
    (void)body;
#endif
}

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::optional<std::uint64_t> total = stated_length(transfer->curl);
    // Only holds while nothing has been stored yet. A stated length above max_body reserves
    // nothing; the check below or curl's own limit ends that transfer.
    if (transfer->body.empty() && total && *total <= transfer->request->max_body) {
        transfer->body.reserve(static_cast<std::size_t>(*total));  // one allocation for the whole body
        advise_large_fill(transfer->body);
    }
    // Counts the bytes that really arrive, since the length may be unstated. With max_body 100, 90
    // bytes held and a piece of 20, 110 is too many and the whole piece is dropped.
    if (transfer->body.size() + length > transfer->request->max_body) {
        transfer->too_long = true;
        return 0;  // ends the transfer with a write error
    }
    transfer->body.append(data, length);
    if (transfer->request->on_chunk || transfer->request->on_bytes) {
        // An exception must not unwind through curl's C code, so it becomes a flag here. on_chunk
        // gets the length of this piece, not the running sum.
        try {
            if (transfer->request->on_bytes)
                transfer->request->on_bytes({reinterpret_cast<const std::uint8_t*>(data), length});
            if (transfer->request->on_chunk)
                transfer->request->on_chunk(length, total);
        } catch (...) {
            transfer->callback_failed = true;
            return 0;
        }
    }
    return length;
}

// A nonzero return makes curl end with CURLE_ABORTED_BY_CALLBACK. The flag is atomic so that
// another thread can set it during the blocking call.
int watch_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
    return cancelled->load() ? 1 : 0;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    // The size test comes first, or std::equal could read past a shorter text. std::tolower is
    // undefined for most negative values, hence the casts.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool url_allowed(const std::string& url, UrlPolicy policy) {
    if (starts_with_nocase(url, "https://"))
        return true;
    if (policy != UrlPolicy::https_or_loopback_http)
        return false;
    return starts_with_nocase(url, "http://127.0.0.1:") || starts_with_nocase(url, "http://127.0.0.1/");
}

Result<HttpResponse> http_request(const HttpRequest& request) {
    if (!url_allowed(request.url, request.policy))
        return Error(ErrorKind::refused, "only https addresses may be fetched, not " + request.url);
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return Error(ErrorKind::unavailable, "the HTTP client could not be started");
    Transfer transfer{&request, curl.get(), {}, false, false};

    // Curl keeps a pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const std::string& header : request.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));

    const char* protocols = request.policy == UrlPolicy::https_only ? "https" : "http,https";
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* c = curl.get();
    // curl_easy_setopt is variadic and converts nothing: each number must already have the long or
    // curl_off_t type its option expects, hence the suffixes and casts.
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // This binds a request that began on http too: a redirect to another http address fails and
    // comes back as unavailable.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");  // a redirect never leaves https
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    // A package arrives in larger pieces than curl's default 16 KiB: a sixteenth of the calls
    // into the body and the digest for the same bytes.
    if (request.max_body > k_small_body)
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, k_large_buffer);
    if (request.cancelled) {
        // Without this, curl never calls the progress callback. The const_cast only fits the void*
        // option; watch_cancel just reads.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watch_cancel);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancelled));
    }
    if (!request.user_agent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method != "GET")
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
        // Curl does not copy these bytes, so request.body must stay unchanged until the transfer
        // ends. The explicit size lets the body contain NUL bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode code = curl_easy_perform(c);
    // The flags must be tested before the general curl error: a stop by receive arrives as a mere
    // write error, which would hide the real cause.
    if (transfer.too_long || code == CURLE_FILESIZE_EXCEEDED)
        return Error(ErrorKind::invalid_input,
                     request.url + " answered with more than " + std::to_string(request.max_body) + " bytes");
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return Error(ErrorKind::unavailable, "the transfer was cancelled");
    if (transfer.callback_failed)
        return Error(ErrorKind::internal, "the progress report of " + request.url + " failed");
    if (code != CURLE_OK)
        return Error(ErrorKind::unavailable, error_text[0] != '\0' ? error_text.data() : curl_easy_strerror(code));
    // Every completed exchange counts as success, whatever its status: a 404 returns with its
    // body, and the caller must check status.
    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

std::string status_line(long status) {
    static constexpr std::pair<long, const char*> k_phrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : k_phrases)
        if (code == status)
            return std::to_string(status) + " " + phrase;
    return std::to_string(status) + " <unknown status code>";
}

}  // namespace tesk::host
