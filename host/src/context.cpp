/*
 * Turns the context document, a JSON text, into a checked Context. parse_context_document reads
 * the config, then the package, then the permissions, and the first bad member ends the reading
 * with an error. The small readers at the top each fetch one member, check its type and carry a
 * dotted path along in `where`, so that the error names the place. The permissions are built from
 * manifests and capabilities, which are resolved together once both have been read.
 */
#include "host/context.h"

#include "host/url_origin.h"

namespace tesk::host {
namespace {

using nlohmann::json;

// `where` is the path down to the bad member: a config without productName gives "the context's
// config.productName is missing".
Error bad(const std::string& where, const std::string& what) {
    return Error(ErrorKind::invalid_input, "the context's " + where + " " + what);
}

// The pointer leads into the caller's document and is good only while that document lives. A
// member that is present but null is found here; the type check of the caller then refuses it.
Result<const json*> member(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end())
        return bad(where + "." + key, "is missing");
    return &*found;
}

Result<std::string> text(const json& object, const char* key, const std::string& where) {
    TESK_TRY_ASSIGN(const json* value, member(object, key, where));
    if (!value->is_string())
        return bad(where + "." + key, "is not a text");
    return value->get<std::string>();
}

// An absent list reads as empty.
Result<std::vector<std::string>> texts(const json& object, const char* key, const std::string& where) {
    std::vector<std::string> out;
    const auto found = object.find(key);
    // Only an absent key reads as empty. A key that is there with null or a single text is refused
    // as not being a list.
    if (found == object.end())
        return out;
    if (!found->is_array())
        return bad(where + "." + key, "is not a list");
    for (const json& entry : *found) {
        if (!entry.is_string())
            return bad(where + "." + key, "holds something other than a text");
        out.push_back(entry.get<std::string>());
    }
    return out;
}

Result<const json*> object_member(const json& object, const char* key, const std::string& where) {
    TESK_TRY_ASSIGN(const json* value, member(object, key, where));
    if (!value->is_object())
        return bad(where + "." + key, "is not an object");
    return value;
}

// Permission names are spelled with hyphens while commands may hold underscores: save_file gives
// allow-save-file and deny-save-file. The command inside the permission keeps its own spelling.
std::string hyphenated(std::string name) {
    for (char& c : name)
        if (c == '_')
            c = '-';
    return name;
}

// Each command yields two permissions, one that allows it and one that denies it, so a manifest
// lists only commands and never these permissions. Both "commands" and "sets" may be absent, which
// leaves an empty manifest.
Result<Manifest> read_manifest(const json& document, const std::string& where) {
    Manifest manifest;
    TESK_TRY_ASSIGN(std::vector<std::string> commands, texts(document, "commands", where));
    for (const std::string& command : commands) {
        const std::string allow = "allow-" + hyphenated(command);
        const std::string deny = "deny-" + hyphenated(command);
        manifest.permissions[allow] = Permission{allow, {command}, {}};
        manifest.permissions[deny] = Permission{deny, {}, {command}};
    }
    if (const auto sets = document.find("sets"); sets != document.end()) {
        if (!sets->is_object())
            return bad(where + ".sets", "is not an object");
        for (const auto& [name, members] : sets->items()) {
            // The set's name serves as the key to read its own list, so an error names the set.
            // Whether the listed members exist is not checked here.
            TESK_TRY_ASSIGN(std::vector<std::string> list, texts(*sets, name.c_str(), where + ".sets"));
            manifest.sets[name] = PermissionSet{name, std::move(list)};
        }
    }
    return manifest;
}

// Only the identifier must be present; the four lists may be absent and are then empty. One remote
// URL that does not parse refuses the whole capability, and with it the context.
Result<Capability> read_capability(const json& document, const std::string& where) {
    if (!document.is_object())
        return bad(where, "is not an object");
    Capability capability;
    TESK_TRY_ASSIGN(capability.identifier, text(document, "identifier", where));
    TESK_TRY_ASSIGN(capability.windows, texts(document, "windows", where));
    TESK_TRY_ASSIGN(capability.webviews, texts(document, "webviews", where));
    TESK_TRY_ASSIGN(capability.permissions, texts(document, "permissions", where));
    TESK_TRY_ASSIGN(std::vector<std::string> urls, texts(document, "remoteUrls", where));
    for (const std::string& url : urls) {
        TESK_TRY_ASSIGN(UrlPattern pattern, UrlPattern::parse(url));
        capability.remote_urls.push_back(std::move(pattern));
    }
    return capability;
}

Result<PermissionTables> read_permissions(const json& document) {
    PermissionTables tables;
    TESK_TRY_ASSIGN(const json* manifests, object_member(document, "manifests", "permissions"));
    for (const auto& [owner, manifest] : manifests->items()) {
        if (!manifest.is_object())
            return bad("permissions.manifests." + owner, "is not an object");
        TESK_TRY_ASSIGN(tables.manifests[owner], read_manifest(manifest, "permissions.manifests." + owner));
    }
    TESK_TRY_ASSIGN(const json* capabilities, member(document, "capabilities", "permissions"));
    if (!capabilities->is_array())
        return bad("permissions.capabilities", "is not a list");
    for (std::size_t i = 0; i < capabilities->size(); ++i) {
        // The index goes into the path, since list entries have no key: an error in the second
        // entry starts at permissions.capabilities[1].
        TESK_TRY_ASSIGN(Capability capability,
                        read_capability((*capabilities)[i], "permissions.capabilities[" + std::to_string(i) + "]"));
        tables.capabilities.push_back(std::move(capability));
    }
    // Resolving comes last because it takes all the manifests and all the capabilities.
    TESK_TRY_ASSIGN(tables.resolved, resolve_permissions(tables.manifests, tables.capabilities));
    return tables;
}

// Accepts ASCII letters, digits and hyphens, at least one character. With numeric_rule, a part of
// digits alone may not start with a zero unless it is just "0": "0" and "01a" pass, "01" does not.
bool is_identifier_text(std::string_view part, bool numeric_rule) {
    if (part.empty())
        return false;
    bool all_digits = true;
    for (char c : part) {
        const bool digit = c >= '0' && c <= '9';
        all_digits = all_digits && digit;
        if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
            return false;
    }
    return !(numeric_rule && all_digits && part.size() > 1 && part[0] == '0');
}

// Checks the parts between dots one by one; without a further dot, substr takes all that is left.
// "rc.1" passes as "rc" and "1", while "rc." and "rc..1" fail on an empty part.
bool dotted_identifiers(std::string_view text, bool numeric_rule) {
    while (true) {
        const std::size_t dot = text.find('.');
        if (!is_identifier_text(text.substr(0, dot), numeric_rule))
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    const auto bad_version = [&] {
        return Error(ErrorKind::invalid_input, "\"" + std::string(text) + "\" is not a semantic version");
    };
    SemanticVersion version;
    std::string_view rest = text;
    // The build is cut off before the pre-release is looked for, because a build may hold hyphens:
    // "1.2.3-rc.1+b-7" splits into build "b-7", pre-release "rc.1" and "1.2.3". Searched the other
    // way round, "1.2.3+b-7" would seem to have a pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!dotted_identifiers(version.build, false))
            return bad_version();
        rest = rest.substr(0, plus);
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!dotted_identifiers(version.pre_release, true))
            return bad_version();
        rest = rest.substr(0, dash);
    }
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        // Eighteen digits at most keep the value below 10^18, which fits in 64 bits, so the sum
        // below cannot overflow. Leading zeros are refused, as in "01.2.3".
        if (part.empty() || part.size() > 18 || (part.size() > 1 && part[0] == '0'))
            return bad_version();
        std::uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return bad_version();
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        *fields[i] = value;
        if ((i < 2) != (dot != std::string_view::npos))
            return bad_version();
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return version;
}

// Gives back exactly the text that parse accepted, since leading zeros and empty suffixes never
// get through it.
std::string SemanticVersion::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        out += "-" + pre_release;
    if (!build.empty())
        out += "+" + build;
    return out;
}

Result<Context> parse_context_document(std::string_view json_text) {
    // With exceptions turned off, a text that is not JSON comes back as a discarded value. The
    // pointers fetched below lead into this document, so it has to stay alive until the function
    // returns.
    const json document = json::parse(json_text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return Error(ErrorKind::invalid_input, "the context document is not a JSON object");
    Context context;

    TESK_TRY_ASSIGN(const json* config, object_member(document, "config", "document"));
    AppConfig& app = context.config;
    TESK_TRY_ASSIGN(app.product_name, text(*config, "productName", "config"));
    TESK_TRY_ASSIGN(app.version, text(*config, "version", "config"));
    TESK_TRY_ASSIGN(app.identifier, text(*config, "identifier", "config"));
    TESK_TRY_ASSIGN(app.dev_url, text(*config, "devUrl", "config"));
    TESK_TRY_ASSIGN(app.frontend_dist, text(*config, "frontendDist", "config"));
    TESK_TRY_ASSIGN(app.bundle_icons, texts(*config, "bundleIcons", "config"));
    TESK_TRY_ASSIGN(const json* plugins, object_member(*config, "plugins", "config"));
    app.plugins = *plugins;
    // Only a check: the config keeps its version as text, while the package's version below is
    // stored parsed.
    TESK_TRY(SemanticVersion::parse(app.version));
    if (url_origin(app.dev_url) == "null")
        return bad("config.devUrl", "is not a web address");
    // The identifier names folders: one path component, nothing a path could escape with.
    if (app.identifier.empty() || app.identifier == "." || app.identifier == ".." ||
        app.identifier.find_first_of("/\\") != std::string::npos || app.identifier.find('\0') != std::string::npos)
        return bad("config.identifier", "cannot name a folder");

    TESK_TRY_ASSIGN(const json* package, object_member(document, "package", "document"));
    TESK_TRY_ASSIGN(context.package.name, text(*package, "name", "package"));
    TESK_TRY_ASSIGN(context.package.build_package, text(*package, "buildPackage", "package"));
    TESK_TRY_ASSIGN(std::string package_version, text(*package, "version", "package"));
    TESK_TRY_ASSIGN(context.package.version, SemanticVersion::parse(package_version));

    TESK_TRY_ASSIGN(const json* permissions, object_member(document, "permissions", "document"));
    TESK_TRY_ASSIGN(context.permissions, read_permissions(*permissions));
    return context;
}

}  // namespace tesk::host
