/*
 * Keeps the settings as a map of strings, stored as one JSON object in a file and cached in
 * StorageState after the first successful read or write. Reads and writes take settings_lock for
 * their whole run, file access included, so a change is never based on a map another thread is
 * replacing. A write applies its changes to a copy, checks the limits, replaces the file and only
 * then updates the cache. Parsing is strict in both directions: a change or a file of the wrong
 * shape is an error, not something to repair.
 */
#include "store/settings.h"

#include "lib/atomic_write.h"
#include "lib/quote.h"
#include "lib/size_text.h"
#include "store/data_folder.h"
#include "store/store.h"

#include <cstdio>

namespace tesk::store {
namespace {

constexpr const char* k_settings_file = "settings.json";

// Escapes only what JSON requires: quotes, backslashes and control characters. Other bytes, those
// of UTF-8 sequences included, are copied as they are.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // be escaped one by one, breaking UTF-8 text.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string type_of(const nlohmann::json& value) { return value.type_name(); }

Error not_a_change(const std::string& detail) { return Error(ErrorKind::invalid_input, detail); }

// Null is a valid value and gives a success holding an empty optional, which write_settings takes
// as removing the key.
Result<std::optional<std::string>> change_value(const nlohmann::json& value) {
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return not_a_change("invalid type: " + type_of(value) + ", expected a string or null");
    return std::optional<std::string>(value.get<std::string>());
}

}  // namespace

// Accepts a change in two shapes: {"key": "a", "value": "1"} or the pair ["a", "1"]. The object
// may leave out "value", and its other members are ignored; the array must have exactly two
// elements, with null as the second to remove the key. Empty keys and size limits are left to
// write_settings.
Result<SettingsChange> parse_settings_change(const nlohmann::json& change) {
    SettingsChange parsed;
    if (change.is_object()) {
        const auto key = change.find("key");
        if (key == change.end())
            return not_a_change("missing field `key`");
        if (!key->is_string())
            return not_a_change("invalid type: " + type_of(*key) + ", expected a string");
        parsed.key = key->get<std::string>();
        if (const auto value = change.find("value"); value != change.end()) {
            TESK_TRY_ASSIGN(std::optional<std::string> given, change_value(*value));
            parsed.value = std::move(given);
        }
        return parsed;
    }
    if (change.is_array()) {
        if (change.size() < 2)
            return not_a_change("invalid length " + std::to_string(change.size()) +
                                ", expected struct SettingsChange with 2 elements");
        if (change.size() > 2)
            return not_a_change("invalid length " + std::to_string(change.size()) +
                                ", expected fewer elements in array");
        if (!change[0].is_string())
            return not_a_change("invalid type: " + type_of(change[0]) + ", expected a string");
        parsed.key = change[0].get<std::string>();
        TESK_TRY_ASSIGN(std::optional<std::string> given, change_value(change[1]));
        parsed.value = std::move(given);
        return parsed;
    }
    return not_a_change("invalid type: " + type_of(change) + ", expected struct SettingsChange");
}

// Writes one entry per line, indented by two spaces, in the map's own order and with no line end
// after the closing brace. A map with a = 1 gives "{", then "  "a": "1"", then "}".
std::string encode_settings(const SettingsMap& settings) {
    if (settings.empty())
        return "{}";
    std::string out;
    out.reserve(128);
    out += '{';
    bool first = true;
    for (const auto& [key, value] : settings) {
        if (!first)
            out += ',';
        first = false;
        out += "\n  ";
        append_json_string(out, key);
        out += ": ";
        append_json_string(out, value);
    }
    out += "\n}";
    return out;
}

Result<SettingsMap> parse_settings(std::string_view bytes) {
    // The reader would skip a byte-order mark; the file's form has none.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Error(ErrorKind::invalid_input, "a byte-order mark at line 1, column 1");
    nlohmann::json document;
    try {
        // The library reports malformed text by throwing; the exception is turned into an Error
        // here so that it does not leave the function.
        document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
        return Error(ErrorKind::invalid_input, e.what());
    }
    if (!document.is_object())
        return Error(ErrorKind::invalid_input, "invalid type: " + type_of(document) + ", expected a map");
    SettingsMap settings;
    for (auto& [key, value] : document.items()) {
        // One value that is not a string fails the whole file instead of being dropped; a dropped
        // entry would be lost for good at the next write.
        if (!value.is_string())
            return Error(ErrorKind::invalid_input,
                         "invalid type: " + type_of(value) + " for the key \"" + key + "\", expected a string");
        settings.emplace(key, value.get<std::string>());
    }
    return settings;
}

Result<SettingsMap> load_settings(const StorageState& state) {
    TESK_TRY_ASSIGN(std::optional<std::string> bytes, read_data_file(state, k_settings_file));
    // When there are no bytes to read, the settings are simply empty; an existing file with no
    // content goes on to the parser and is an error.
    if (!bytes)
        return SettingsMap();
    Result<SettingsMap> settings = parse_settings(*bytes);
    if (!settings)
        return Error(ErrorKind::invalid_input, shown_path(state, k_settings_file).string() +
                                                   " is not a settings file: " + settings.error().message());
    return settings;
}

Result<SettingsMap> read_settings(StorageState& state) {
    std::lock_guard lock(state.settings_lock);
    // Only a successful load is cached, so after a failure the next call reads the file again. The
    // caller gets a copy and can use it without the lock.
    if (!state.settings) {
        TESK_TRY_ASSIGN(SettingsMap loaded, load_settings(state));
        state.settings = std::move(loaded);
    }
    return *state.settings;
}

Result<void> write_settings(StorageState& state, const std::vector<SettingsChange>& changes) {
    std::lock_guard lock(state.settings_lock);
    SettingsMap working;
    if (state.settings) {
        working = *state.settings;
    } else {
        TESK_TRY_ASSIGN(SettingsMap loaded, load_settings(state));
        working = std::move(loaded);
    }
    // Changes apply in order, so the last one for a key wins. Every early return leaves both the
    // file and the cache untouched, because only working has been altered: a list with one bad
    // change saves none of them.
    for (const SettingsChange& change : changes) {
        if (change.key.empty())
            return Error(ErrorKind::invalid_input, "A setting key must not be empty.");
        // The key limits hold for removals too, since they are checked before the value is looked
        // at.
        if (change.key.size() > k_max_setting_key_bytes)
            return Error(ErrorKind::invalid_input,
                         "A setting key may hold at most " + std::to_string(k_max_setting_key_bytes) +
                             " bytes; this one holds " + std::to_string(change.key.size()) + ".");
        if (change.value && change.value->size() > k_max_setting_value_bytes)
            return Error(ErrorKind::invalid_input, "A setting value may hold at most " +
                                                       mebibytes_text(k_max_setting_value_bytes) + "; the one for " +
                                                       tesk::quoted(change.key) + " holds " +
                                                       mebibytes_text(change.value->size()) + ".");
        if (change.value)
            working[change.key] = *change.value;
        else
            working.erase(change.key);
    }
    const std::string encoded = encode_settings(working);
    // The limit is on the encoded text, so indentation and escapes count: a line break in a value
    // takes two bytes.
    if (encoded.size() > k_max_settings_bytes)
        return Error(ErrorKind::invalid_input, "The settings may hold at most " + mebibytes_text(k_max_settings_bytes) +
                                                   " together; with these changes they would hold " +
                                                   mebibytes_text(encoded.size()) + ".");
    Result<DataFolder> folder = data_folder_to_write(state);
    // A folder that could not be opened and a write that failed end up in the same result, so
    // write_failure can explain a deleted folder in either case.
    Result<void> written = folder ? write_file_atomically_at(folder.value().fd(), k_settings_file,
                                                             shown_path(state, k_settings_file), encoded)
                                  : folder.take_error();
    if (!written)
        return write_failure(state, written.take_error());
    // Must come after the write has succeeded; set earlier, the cache would show settings that a
    // failed write never stored.
    state.settings = std::move(working);
    return ok();
}

}  // namespace tesk::store
