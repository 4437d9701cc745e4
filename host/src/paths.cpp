/*
 * Works out the user's folders for the application, and the folder of the running executable,
 * without creating any of them. Each user folder is an XDG base folder, or its default below the
 * home folder, with the identifier appended.
 */
#include "host/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tesk::host {
namespace {

Result<std::filesystem::path> home_dir() {
    // An empty or relative HOME is passed over in favour of the user database.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return Error(ErrorKind::not_found, "the user's home folder is unknown (HOME is not set)");
}

// $variable when it holds an absolute path, else $HOME/fallback.
Result<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return std::filesystem::path(value);
    // The home folder is needed only now, so its absence is no error while the variable is usable.
    // A relative XDG_DATA_HOME such as "data" is ignored and gives $HOME/.local/share.
    TESK_TRY_ASSIGN(std::filesystem::path home, home_dir());
    return home / fallback;
}

}  // namespace

Result<std::filesystem::path> PathResolver::app_data_dir() const {
    TESK_TRY_ASSIGN(std::filesystem::path base, xdg_base("XDG_CONFIG_HOME", ".config"));
    return base / m_identifier;
}

Result<std::filesystem::path> PathResolver::local_data_dir() const {
    TESK_TRY_ASSIGN(std::filesystem::path base, xdg_base("XDG_DATA_HOME", ".local/share"));
    return base / m_identifier;
}

Result<std::filesystem::path> PathResolver::log_dir() const {
    TESK_TRY_ASSIGN(std::filesystem::path base, xdg_base("XDG_STATE_HOME", ".local/state"));
    return base / m_identifier / "logs";
}

Result<std::filesystem::path> PathResolver::cache_dir() const {
    TESK_TRY_ASSIGN(std::filesystem::path base, xdg_base("XDG_CACHE_HOME", ".cache"));
    return base / m_identifier;
}

Result<std::filesystem::path> PathResolver::resource_dir() const {
    std::error_code error;
    // The link names the binary itself, independent of the working directory and of how the
    // program was called.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error(ErrorKind::io, "the running executable cannot be found: " + error.message());
    return executable.parent_path();
}

}  // namespace tesk::host
