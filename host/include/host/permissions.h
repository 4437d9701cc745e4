// The permission tables of the command channel: which page may call which command.
//
// The application describes its permissions as manifests (one per owner: the application
// itself, each plug-in, the host's own commands) and grants them to pages through
// capabilities. resolve_permissions turns that description into the table the channel
// consults on every call. All of it is plain data, no GTK.
//
// Thread rule: every function here is plain computation over its arguments; any thread. A
// built table is only read, so any number of threads may consult it at once.
#pragma once

#include "tesk/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {

// The owner name of the application's own commands. Its permissions are named bare
// ("allow-storage-get"); others as "<owner>:<identifier>" ("core:event:default").
inline constexpr std::string_view k_app_manifest = "__app-acl__";

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // command names, without the owner
    std::vector<std::string> deny;
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> members;  // a bare identifier names one of the same owner
};

struct Manifest {
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

// A pattern over page addresses: "http://localhost:*" is scheme http, host localhost,
// any port, any path. Only "*" as the whole port, or as the whole path, is a wildcard.
struct UrlPattern {
    std::string scheme;
    std::string host;
    bool any_port = false;
    std::optional<std::uint16_t> port;  // without any_port: absent means the default port
    std::string text;                   // as written, for messages

    static Result<UrlPattern> parse(std::string_view text);
    bool matches(std::string_view url) const;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // label patterns; "*" matches every label
    std::vector<std::string> webviews;
    std::vector<UrlPattern> remote_urls;
    std::vector<std::string> permissions;  // references to permissions or sets
};

struct Grant {
    UrlPattern url;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;

    bool matches(std::string_view page_url, std::string_view window, std::string_view webview) const;
};

// Command key -> grants. The key is the bare name for the application's commands and
// "plugin:<owner>|<command>" for the others (the "core:" prefix of host owners dropped).
struct ResolvedCommands {
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
};

struct PermissionTables {
    std::map<std::string, Manifest> manifests;
    std::vector<Capability> capabilities;
    ResolvedCommands resolved;
};

// Expands every capability's permissions (sets recursively) into the command table.
// Fails on a reference to an unknown permission or a set that contains itself.
Result<ResolvedCommands> resolve_permissions(const std::map<std::string, Manifest>& manifests,
                                             const std::vector<Capability>& capabilities);

// The key under which a command of `owner` is resolved.
std::string command_key(std::string_view owner, std::string_view command);

// Whose command a key names, as dispatch needs it: a plug-in's name and the command it sees,
// or no plug-in for the application's own commands. Views into the key.
struct CommandAddress {
    std::optional<std::string_view> plugin;
    std::string_view command;
};

// Takes a key apart: "plugin:<plugin>|<command>" (split at the first "|"), else a bare
// application command. A "plugin:" key without its "|" names no command: nothing.
std::optional<CommandAddress> parse_command_key(std::string_view key);

// True when a grant for `key` matches the page and no denial does.
bool is_command_allowed(const ResolvedCommands& table, std::string_view key, std::string_view page_url,
                        std::string_view window, std::string_view webview);

}  // namespace tesk::host
