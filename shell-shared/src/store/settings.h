// The settings file: one flat map of texts in <local data>/settings.json, cached after its
// first use. The page reads the whole map once and writes batches of changes.
//
// Thread rules: any thread; every call takes the settings lock for its whole run (file work
// included), so a read never sees half a batch and two writes never interleave. File work
// blocks, so callers run it on the blocking pool.
#pragma once

#include "store/storage_state.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::store {

struct SettingsChange {
    std::string key;
    std::optional<std::string> value;  // absent: remove the key
};

// One change as the page sends it: {"key", "value"} (other members ignored, a missing value
// counts as null) or [key, value]. Fails with the reader's description of what is wrong.
Result<SettingsChange> parse_settings_change(const nlohmann::json& change);

// "{}" for the empty map; otherwise each entry on a line of its own, indented by two
// spaces, keys in byte order, no line feed at the end.
std::string encode_settings(const SettingsMap& settings);
// A JSON object of string members with white space around it; a repeated key keeps its
// last value. The error is the reader's description, with line and column where it has them.
Result<SettingsMap> parse_settings(std::string_view bytes);

// The file's map (empty when there is no file). Called with the settings lock held.
Result<SettingsMap> load_settings(const StorageState& state);
// A copy of the whole map; the file is read the first time only.
Result<SettingsMap> read_settings(StorageState& state);
// The settings are a few short texts, read whole at every start and written whole at every
// change: a key, a value and the whole map are bounded, far above what the page keeps.
inline constexpr std::size_t k_max_setting_key_bytes = 1024;
inline constexpr std::size_t k_max_setting_value_bytes = 1024 * 1024;
inline constexpr std::size_t k_max_settings_bytes = 16 * 1024 * 1024;

// Applies the changes in order to the map and writes the whole file. A change with an empty
// or too long key or a too long value, or a map that would grow past k_max_settings_bytes,
// stops the batch before anything takes effect; a failed write leaves file and cache as they
// were.
Result<void> write_settings(StorageState& state, const std::vector<SettingsChange>& changes);

}  // namespace tesk::store
