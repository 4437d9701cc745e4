// The page's storage commands (storage_settings_read, storage_settings_write, storage_get,
// storage_put, storage_delete, storage_list, storage_clear).
#pragma once

#include <string_view>

namespace tesk::host {
class App;
struct Invocation;
}  // namespace tesk::host

namespace tesk::store {

bool is_storage_command(std::string_view name);

// Runs on a worker after the caller's origin was checked. The settings file and the stores
// are not part of this build yet, so every command answers that plainly.
void run_storage_command(host::App& app, const host::Invocation& invocation);

}  // namespace tesk::store
