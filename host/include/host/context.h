// The application context: configuration, package information and permission tables,
// fixed when the program is built. The application embeds one JSON document describing it;
// parse_context_document turns it into these types once, at start.
//
// Thread rule: every function here is plain computation over its arguments; any thread.
#pragma once

#include "host/permissions.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the "-"
    std::string build;        // without the "+"

    static Result<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;

    // Equal when all five parts are equal: 1.2.3+b7 is not 1.2.3.
    bool operator==(const SemanticVersion&) const = default;
    // Semantic Versioning 2.0.0 precedence, then build metadata compared identifier by
    // identifier as the last tie-break, so the order is total and agrees with ==.
    std::strong_ordering operator<=>(const SemanticVersion& other) const;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-domain; names the application's folders
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    nlohmann::json plugins = nlohmann::json::object();  // plug-in name -> its settings
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string build_package;
};

// The web client's files compiled into the program, described by static data the application
// generates when it is built. The host carries the table in the context and never reads it:
// the windows load their pages from the local server.
struct EmbeddedAssets {
    struct Entry {
        std::string_view key;     // the path from the web root, beginning with "/"
        std::string_view brotli;  // the file's bytes as a raw Brotli stream
        std::size_t size = 0;     // the file's size once decompressed
    };
    // The table's own lookup (a perfect hash fixed when it was built): the entry of `key`, or
    // null for a key the table does not hold.
    using Find = const Entry* (*)(std::string_view key);

    std::span<const Entry> entries;  // sorted by key
    Find find = nullptr;             // null only for an empty table
    // Content-security-policy hash sources ("'sha256-" + base64 + "'") of the inline scripts
    // and style sheets of the table's pages.
    std::span<const std::string_view> csp_hashes;
};

struct Context {
    AppConfig config;
    PackageInfo package;
    PermissionTables permissions;
    EmbeddedAssets assets;
};

// Reads the context document (see app/context/ for the application's). Every value is
// checked; a bad one is an error naming it. Permissions of a manifest may be written out or
// derived from a "commands" list: each command c gets "allow-c" and "deny-c" with every
// "_" of c written as "-".
Result<Context> parse_context_document(std::string_view json_text);

}  // namespace tesk::host
