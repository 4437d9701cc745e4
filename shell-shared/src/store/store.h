// The binary stores: one folder per store under <local data>/db, one file per key, both
// named by a reversible encoding that gives safe file names. Every operation answers its
// result or one error text; nothing here takes a lock (each write has its own temporary file).
//
// Thread rules: any thread; file work blocks, so callers run it on the blocking pool.
#pragma once

#include "store/storage_state.h"
#include "tesk/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::store {

// The whole file at `relative` in the data folder, or absent when it (or a folder on its path)
// is missing; other failures give "reading <path> failed: <error>".
Result<std::optional<std::string>> read_data_file(const StorageState& state, std::string_view relative);

// The largest value a store keeps: room for the largest document the page reads (512 MiB),
// which its autosave stores, and the few bytes the page frames a value with. Every stored
// value is read whole into memory, so larger ones are refused before anything is written.
inline constexpr std::uint64_t k_max_value_bytes = std::uint64_t{513} * 1024 * 1024;

// "A stored value may hold at most 513 MiB; this one holds <n> MiB." for a larger value.
Result<void> check_value_size(std::uint64_t bytes);

// The longest file name a store or key may encode to, "k_" included.
inline constexpr std::size_t k_max_encoded_name = 200;

// "k_" then a-z, 0-9, "-" and "_" as they are and every other byte as %XX (upper-case hex).
// Fails for an empty name and for an encoding longer than k_max_encoded_name.
Result<std::string> encode_storage_name(std::string_view name);
// The inverse, lenient as to which bytes were escaped: fails for a name without "k_", a
// cut-short or bad escape, or bytes that are not UTF-8.
Result<std::string> decode_storage_name(std::string_view file_name);
// The percent-decoding of the x-store and x-key headers (no "k_").
Result<std::string> decode_header_value(std::string_view value);

// db/<encoded store>, relative to the data folder.
Result<std::string> store_folder_name(std::string_view store);

// Absent when the key (or the whole store) was never written.
Result<std::optional<std::string>> store_get(const StorageState& state, std::string_view store, std::string_view key);
// The storage_get answer: 0x00 when absent, else 0x01 followed by the value.
Result<std::vector<std::uint8_t>> store_get_answer(const StorageState& state, std::string_view store,
                                                   std::string_view key);
// Refuses a value larger than k_max_value_bytes (check_value_size) before touching anything.
// A write into a held folder that was deleted fails with the sentence of write_failure.
Result<void> store_put(const StorageState& state, std::string_view store, std::string_view key, std::string_view value);
// The keys in ascending byte order; a store never written has none.
Result<std::vector<std::string>> store_list(const StorageState& state, std::string_view store);
// A missing key is no error.
Result<void> store_delete(const StorageState& state, std::string_view store, std::string_view key);
// Deletes every listed key; the first failure stops it (keys removed so far stay removed).
Result<void> store_clear(const StorageState& state, std::string_view store);

// Removes the temporary files (".tmp-<name>-<pid>-<counter>") that writes of an ended
// process left beside the settings file and in the stores' folders, as a write killed
// half-way does. Files of a process that is still running are kept, so a second instance
// that runs without the profile lock loses nothing. Answers how many were removed, or the
// first failure ("removing <path> failed: <error>") once the rest were swept. Run at start.
Result<std::size_t> sweep_temporary_files(const StorageState& state);

}  // namespace tesk::store
