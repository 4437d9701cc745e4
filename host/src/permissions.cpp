/*
 * Decides which commands a page may call. resolve_permissions expands each capability's permission
 * names through the manifests into two tables of grants, allowed and denied, keyed by command_key.
 * is_command_allowed then looks up a call's key and compares the page's address, window and
 * webview with the grants found. Lookups work only while callers spell keys as command_key does.
 */
#include "host/permissions.h"

#include "host/url_origin.h"

#include <algorithm>
#include <set>

namespace tesk::host {
namespace {

// "*" stands for any run of characters; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return pattern == text;
    const std::string_view head = pattern.substr(0, star);
    if (text.substr(0, head.size()) != head)
        return false;
    const std::string_view tail_pattern = pattern.substr(star + 1);
    // Tries the rest of the pattern at each position, the end of the text included, so a star may
    // stand for nothing: "main-*" matches "main-" as well as "main-2".
    for (std::size_t start = head.size(); start <= text.size(); ++start)
        if (glob_matches(tail_pattern, text.substr(start)))
            return true;
    return false;
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view text) {
    // An empty list matches nothing, so a grant without windows or without webviews never applies.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_matches(pattern, text); });
}

bool any_grant_matches(const std::map<std::string, std::vector<Grant>>& table, std::string_view key,
                       std::string_view page_url, std::string_view window, std::string_view webview) {
    const auto found = table.find(std::string(key));
    if (found == table.end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const Grant& grant) { return grant.matches(page_url, window, webview); });
}

struct Reference {
    std::string owner;
    std::string identifier;
};

// "core:window:default" -> {"core:window", "default"}; a bare name belongs to `context_owner`.
Reference split_reference(const std::string& text, const std::string& context_owner) {
    // The last colon splits, because an owner may hold one itself: the first would cut
    // "core:window:default" after "core".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return {context_owner, text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Expands the permissions of one capability into the shared tables. It keeps references, so the
// manifests, the capability and the output must outlive it.
class Resolver {
public:
    Resolver(const std::map<std::string, Manifest>& manifests, const Capability& capability, ResolvedCommands& out)
        : m_manifests(manifests), m_capability(capability), m_out(out) {}

    Result<void> grant(const std::string& text, const std::string& context_owner) {
        const Reference ref = split_reference(text, context_owner);
        const auto manifest = m_manifests.find(ref.owner);
        if (manifest != m_manifests.end()) {
            // Permissions are looked up before sets, so a permission hides a set of the same name.
            if (const auto permission = manifest->second.permissions.find(ref.identifier);
                permission != manifest->second.permissions.end()) {
                add(ref.owner, permission->second.allow, m_out.allowed);
                add(ref.owner, permission->second.deny, m_out.denied);
                return ok();
            }
            if (const auto set = manifest->second.sets.find(ref.identifier); set != manifest->second.sets.end()) {
                const std::string set_key = ref.owner + ":" + ref.identifier;
                // Only sets on the current path are open. If x lists y and y lists x, the second
                // visit to x fails here, while two sets may share a member because each is closed
                // after its expansion.
                if (!m_open_sets.insert(set_key).second)
                    return Error(ErrorKind::invalid_input, "the permission set " + set_key + " contains itself");
                // Bare member names belong to the set's owner, not to the context the set was
                // named from.
                for (const std::string& member : set->second.members)
                    TESK_TRY(grant(member, ref.owner));
                m_open_sets.erase(set_key);
                return ok();
            }
        }
        // An unknown owner and an unknown identifier both end here and fail the whole resolution
        // instead of being skipped.
        return Error(ErrorKind::invalid_input,
                     "the capability " + m_capability.identifier + " names the unknown permission " + text);
    }

private:
    // Adds one grant per command and address: two commands and three addresses make six. A
    // capability without addresses adds none. Denials get the same scope, so they hold only where
    // their capability applies.
    void add(const std::string& owner, const std::vector<std::string>& commands,
             std::map<std::string, std::vector<Grant>>& table) {
        for (const std::string& command : commands)
            for (const UrlPattern& url : m_capability.remote_urls)
                table[command_key(owner, command)].push_back(Grant{url, m_capability.windows, m_capability.webviews});
    }

    const std::map<std::string, Manifest>& m_manifests;
    const Capability& m_capability;
    ResolvedCommands& m_out;
    std::set<std::string> m_open_sets;
};

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
    UrlPattern pattern;
    pattern.text = std::string(text);
    const auto bad = [&] {
        return Error(ErrorKind::invalid_input, "the address pattern " + std::string(text) + " is not understood");
    };
    // A port of "*" is the one wildcard inside the authority; read it apart, then parse the
    // rest as an address.
    std::string address(text);
    const std::size_t authority_start = address.find("://");
    if (authority_start == std::string::npos)
        return bad();
    const std::size_t path_start = address.find('/', authority_start + 3);
    std::string path = path_start == std::string::npos ? "" : address.substr(path_start);
    address = address.substr(0, path_start);
    if (address.size() >= 2 && address.compare(address.size() - 2, 2, ":*") == 0) {
        pattern.any_port = true;
        address.resize(address.size() - 2);
    }
    // Matching compares no paths, so a pattern with a narrower one is refused rather than accepted
    // as wider than it reads.
    if (!path.empty() && path != "/" && path != "/*")
        return bad();
    const auto parts = parse_url_authority(address);
    if (!parts || parts->host.empty())
        return bad();
    pattern.scheme = parts->scheme;
    pattern.host = parts->host;
    pattern.port = parts->port;
    return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
    // The page's address goes through the same parser as the pattern, so both sides are compared
    // in the same form.
    const auto parts = parse_url_authority(url);
    if (!parts || parts->scheme != scheme || parts->host != host)
        return false;
    return any_port || parts->port == port;
}

bool Grant::matches(std::string_view page_url, std::string_view window, std::string_view webview) const {
    return url.matches(page_url) && any_glob_matches(windows, window) && any_glob_matches(webviews, webview);
}

// Builds the key under which grants are stored. The application's own commands keep their bare
// name; "core:window" with "close" becomes "plugin:window|close".
std::string command_key(std::string_view owner, std::string_view command) {
    if (owner == k_app_manifest)
        return std::string(command);
    std::string_view plugin = owner;
    if (plugin.substr(0, 5) == "core:")
        plugin.remove_prefix(5);
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

std::optional<CommandAddress> parse_command_key(std::string_view key) {
    constexpr std::string_view prefix = "plugin:";
    if (key.substr(0, prefix.size()) != prefix)
        return CommandAddress{std::nullopt, key};
    key.remove_prefix(prefix.size());
    // The first bar splits, and later ones stay in the command. A "plugin:" key without a bar
    // gives nothing, while a key without the prefix is an application command.
    const std::size_t bar = key.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    return CommandAddress{key.substr(0, bar), key.substr(bar + 1)};
}

Result<ResolvedCommands> resolve_permissions(const std::map<std::string, Manifest>& manifests,
                                             const std::vector<Capability>& capabilities) {
    ResolvedCommands resolved;
    for (const Capability& capability : capabilities) {
        Resolver resolver(manifests, capability, resolved);
        // Bare names in a capability refer to the application's manifest. The first error ends the
        // resolution, and no partial table is returned.
        for (const std::string& permission : capability.permissions)
            TESK_TRY(resolver.grant(permission, std::string(k_app_manifest)));
    }
    return resolved;
}

bool is_command_allowed(const ResolvedCommands& table, std::string_view key, std::string_view page_url,
                        std::string_view window, std::string_view webview) {
    // Denials come first, so one matching denial outweighs every allowance, whichever capability
    // gave it. A command in neither table is refused.
    if (any_grant_matches(table.denied, key, page_url, window, webview))
        return false;
    return any_grant_matches(table.allowed, key, page_url, window, webview);
}

}  // namespace tesk::host
