#include "update/launch_marker.h"

#include "host/app.h"
#include "lib/atomic_write.h"
#include "lib/fatal.h"
#include "lib/quote.h"
#include "lib/small_file.h"
#include "lib/white_space.h"
#include "report/report.h"
#include "tesk/utf8.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

namespace tesk::update {
namespace {

constexpr std::uint32_t k_max_count = std::numeric_limits<std::uint32_t>::max();

// A count and white space fit easily; anything longer is not a marker this program wrote.
constexpr std::size_t k_marker_bytes = 64;

}  // namespace

std::filesystem::path launch_marker_path(host::App& app) {
    Result<std::filesystem::path> folder = app.paths().app_data_dir();
    if (!folder)
        fatal("the app data folder resolves: " + folder.error().message());
    return folder.value() / "launch-in-progress";
}

Result<std::uint32_t> parse_launch_count(std::string_view text) {
    if (!is_valid_utf8(text))
        return Error(ErrorKind::invalid_input, "it is not UTF-8 text");
    std::string_view digits = trim_white_space(text);
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return Error(ErrorKind::invalid_input, "it holds no digits");
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return Error(ErrorKind::invalid_input, "invalid digit found in string");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > k_max_count)
            return Error(ErrorKind::invalid_input, "number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t next_launch_count(const std::filesystem::path& path, const std::optional<std::string>& content) {
    if (!content)
        return 0;
    Result<std::uint32_t> previous = parse_launch_count(*content);
    if (!previous) {
        std::fprintf(stderr, "%s holds %s: %s\n", path.c_str(), tesk::quoted(*content).c_str(),
                     previous.error().message().c_str());
        return 1;
    }
    return previous.value() == k_max_count ? k_max_count : previous.value() + 1;
}

std::uint32_t record_launch_start(host::App& app) {
    const std::filesystem::path path = launch_marker_path(app);
    const SmallFile marker = read_small_file(path, k_marker_bytes);
    std::uint32_t count = 0;
    if (marker.kind == SmallFile::Kind::unusable) {
        // A folder, a pipe, a link or a huge file at the marker's place: one unclean launch,
        // and the thing makes way for a proper marker.
        std::fprintf(stderr, "reading %s: %s\n", path.c_str(), marker.problem.c_str());
        clear_path(path);
        count = 1;
    } else {
        count = next_launch_count(
            path, marker.kind == SmallFile::Kind::text ? std::optional<std::string>(marker.text) : std::nullopt);
    }
    // Written whole or not at all: a marker cut short by a crash would hide the next count.
    // A marker that cannot be written only costs the next start its count.
    if (Result<void> written = write_file_atomically(path, std::to_string(count)); !written)
        std::fprintf(stderr, "%s\n", written.error().message().c_str());
    if (count != 0)
        report::report_event(app, "unclean-launch", 2, {{"inARow", count}});
    return count;
}

void remove_launch_marker(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        std::fprintf(stderr, "update: removing %s: %s\n", path.c_str(), error.message().c_str());
}

Result<void> start_launch_marker_timer(std::filesystem::path path, std::chrono::seconds delay) {
    try {
        std::thread([path = std::move(path), delay] {
            std::this_thread::sleep_for(delay);
            remove_launch_marker(path);
        }).detach();
    } catch (const std::system_error& e) {
        return Error(ErrorKind::unavailable, e.what());
    }
    return ok();
}

}  // namespace tesk::update
