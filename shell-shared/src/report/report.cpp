/*
 * Turns updater outcomes into numbered JSON events, appends each to a local log and, when an
 * endpoint is set, posts it from the app's executor. init has to run first: it builds the
 * ReportState that report_event then fetches from the app on each call. Problems during setup end
 * the process through fatal, while a failed append or upload only prints to stderr. The log and
 * the upload share one serialized line, so both carry the same event.
 */
#include "report/report.h"

#include "host/app.h"
#include "lib/atomic_write.h"
#include "lib/fatal.h"
#include "lib/small_file.h"
#include "lib/uuid.h"
#include "lib/white_space.h"
#include "tesk/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tesk::report {
namespace {

std::filesystem::path resolved(Result<std::filesystem::path> path, const char* expectation) {
    if (!path)
        fatal(std::string(expectation) + ": " + path.error().message());
    return path.value();
}

// create_directories reports no error for a folder that already exists, so later starts pass
// through here unharmed.
void create_folder(const std::filesystem::path& folder, const char* expectation) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        fatal(std::string(expectation) + ": " + error.message());
}

// One open, one whole write (continued after a partial write), one close.
void append_log_line(const std::filesystem::path& path, const std::string& line) {
    // The line end is joined on first so that it travels in the same write as the event; with
    // O_APPEND each write lands at the current end of the file.
    const std::string text = line + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Holds the first errno seen. A failed open makes it nonzero, which skips the loop, so nothing
    // is written to an invalid descriptor.
    int failure = fd < 0 ? errno : 0;
    for (std::size_t done = 0; failure == 0 && done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in for it and ends the loop.
        if (written <= 0)
            failure = written < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(written);
    }
    if (fd >= 0 && ::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        std::fprintf(stderr, "update report: writing %s: %s\n", path.c_str(), std::strerror(failure));
}

// One POST of a one-event array; the answer's body is not read.
void send_report(const std::string& url, host::UrlPolicy policy, std::string body) {
    host::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {"Origin: http://localhost", "Content-Type: application/json"};
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(15);
    request.policy = policy;
    Result<host::HttpResponse> answer = host::http_request(request);
    // Either outcome is only printed: there is no retry, and the event remains in the log if its
    // append succeeded.
    if (!answer)
        std::fprintf(stderr, "update report: sending failed: %s\n", answer.error().message().c_str());
    else if (answer.value().status < 200 || answer.value().status > 299)
        std::fprintf(stderr, "update report: the server answered %s\n",
                     host::status_line(answer.value().status).c_str());
}

// Rounds toward zero, so 1,999,999 ns gives 1. A negative duration would wrap to a huge unsigned
// number, so callers pass only elapsed times that are not negative.
std::uint64_t milliseconds(std::chrono::nanoseconds elapsed) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

std::string read_or_create_install_id(const std::filesystem::path& file) {
    // An id is 36 characters; the limit leaves room for white space around one.
    const SmallFile stored = read_small_file(file, 256);
    // The UTF-8 check comes first because trim_white_space requires valid text.
    if (stored.kind == SmallFile::Kind::text && is_valid_utf8(stored.text)) {
        // A view into stored.text, hence the copy on return.
        const std::string_view id = trim_white_space(stored.text);
        if (!id.empty())
            return std::string(id);
    }
    // An absent file is the normal first start and gets no message.
    if (stored.kind != SmallFile::Kind::absent) {
        // An id cut short by a crash while it was first written, or anything else at its
        // place, would otherwise stop every later start: the installation gets a new one.
        std::fprintf(stderr, "update report: %s holds no install id; writing a new one\n", file.c_str());
        if (stored.kind == SmallFile::Kind::unusable)
            clear_path(file);
    }
    std::string id = uuid_v4();
    if (Result<void> written = write_file_atomically(file, id); !written)
        fatal("the install id can be written: " + written.error().message());
    return id;
}

Telemetry build_telemetry() {
#ifdef TESK_TELEMETRY_ENDPOINT
    return Telemetry{TESK_TELEMETRY_ENDPOINT, host::UrlPolicy::https_only};
#else
    return Telemetry{};
#endif
}

void init(host::App& app, std::string app_id, Telemetry telemetry) {
    // Checked before any folder or file is touched; the result of manage below covers the same
    // case once more.
    if (app.state<ReportState>())
        fatal("report::init called twice");
    const std::filesystem::path data_dir = resolved(app.paths().app_data_dir(), "the app data folder resolves");
    const std::filesystem::path log_dir = resolved(app.paths().log_dir(), "the app log folder resolves");
    create_folder(data_dir, "the app data folder can be created");
    create_folder(log_dir, "the app log folder can be created");

    // Filled in completely before manage publishes it, because report_event reads these fields
    // from any thread without a lock.
    auto state = std::make_shared<ReportState>();
    state->install_id = read_or_create_install_id(data_dir / "install-id");
    state->session_id = uuid_v4();
    state->start = std::chrono::steady_clock::now();
    state->log_path = log_dir / "update.log";
    state->app_id = std::move(app_id);
    state->telemetry = std::move(telemetry);
    if (!app.manage(std::move(state)))
        fatal("report::init called twice");
}

void report_event(host::App& app, std::string_view name, std::uint8_t severity, nlohmann::json data) {
    const std::shared_ptr<ReportState> state = app.state<ReportState>();
    if (!state)
        fatal("report::init runs in setup, before any report");
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    if (wall.count() < 0)
        fatal("the clock is after 1970");

    // nlohmann's default object keeps its members in byte order of their names, at every
    // level, which is the order the log's readers expect.
    nlohmann::json event;
    event["clientId"] = state->install_id;
    event["data"] = std::move(data);
    event["id"] = uuid_v4();
    // fetch_add returns the old value, so the first event is 0 and concurrent callers get distinct
    // numbers. The number is taken before the append, so lines from different threads can land in
    // the log out of sequence.
    event["sequenceNumber"] = state->sequence.fetch_add(1);
    event["sessionId"] = state->session_id;
    event["severity"] = severity;
    event["source"] = {{"component", "production"},
                       {"plugin", "desktop-updater"},
                       {"version", app.context().package.version.to_string()}};
    // Time since init on the steady clock, which a change of the system clock does not shift;
    // wallTime below counts from 1970.
    event["timestamp"] = milliseconds(std::chrono::steady_clock::now() - state->start);
    event["type"] = "desktop.update." + std::string(name);
    event["wallTime"] = milliseconds(wall);
    // An indent of -1 keeps the event on one line, and line breaks inside strings are escaped.
    // Invalid UTF-8 is replaced instead of making dump throw.
    std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    append_log_line(state->log_path, line);
    if (state->telemetry.endpoint.empty())
        return;
    const std::string url = state->telemetry.endpoint + "/api/telemetry/batch?app=" + state->app_id;
    // The task owns copies of all it needs, so it does not depend on this call's locals; mutable
    // lets it move the body out.
    app.executor().spawn([url, policy = state->telemetry.policy, body = "[" + line + "]"]() mutable {
        send_report(url, policy, std::move(body));
    });
}

}  // namespace tesk::report
