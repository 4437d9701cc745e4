// Where the application keeps its files, by the XDG base-directory rules.
//
// An XDG variable counts only when it holds an absolute path; otherwise the default under
// $HOME applies. Nothing is created here. Any thread.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <string>

namespace tesk::host {

class PathResolver {
public:
    explicit PathResolver(std::string identifier) : m_identifier(std::move(identifier)) {}

    // The reverse-domain identifier that names the folders (and the desktop entry and icon).
    const std::string& identifier() const { return m_identifier; }

    // $XDG_CONFIG_HOME/<identifier>: small records of the application (install id, markers).
    Result<std::filesystem::path> app_data_dir() const;
    // $XDG_DATA_HOME/<identifier>: the user's stored data.
    Result<std::filesystem::path> local_data_dir() const;
    // $XDG_STATE_HOME/<identifier>/logs.
    Result<std::filesystem::path> log_dir() const;
    // $XDG_CACHE_HOME/<identifier>.
    Result<std::filesystem::path> cache_dir() const;
    // The folder of the running executable, links resolved; resources sit beside it (an
    // installed <prefix>/bin/tesk is a link to <prefix>/lib/tesk/tesk).
    Result<std::filesystem::path> resource_dir() const;

private:
    std::string m_identifier;
};

}  // namespace tesk::host
