// The install record, pending-install.json in the application data folder: which version
// was being installed over which, why, and when. Written just before an install; read and
// removed at the next start, which reports whether the new version is the one running.
//
// Thread rules: any thread; plain file work.
#pragma once

#include "tesk/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tesk::host {
class App;
}

namespace tesk::update {

struct PendingInstall {
    std::string from;
    std::string to;
    std::string via;
    std::uint64_t at_ms = 0;
};

// The record's path; ends the process when the data folder cannot be resolved.
std::filesystem::path pending_install_path(host::App& app);

// {"from":…,"to":…,"via":…,"at_ms":…}, compact, in that order.
std::string write_pending_install(const PendingInstall& record);

// The four keys in any order with their types, other keys ignored; a missing or repeated key,
// a value of another type or anything but white space after the object is an error.
Result<PendingInstall> read_pending_install(const std::string& text);

// Milliseconds since 1970; ends the process when the clock is earlier.
std::uint64_t unix_milliseconds();

}  // namespace tesk::update
