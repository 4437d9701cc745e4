// The page's storage commands (storage_settings_read, storage_settings_write, storage_get,
// storage_put, storage_delete, storage_list, storage_clear), as the storage area's command
// table.
//
// Thread rules: the table is constant, readable from any thread; every entry runs as a
// task on a worker, never on the main thread, because its file work may wait.
#pragma once

#include "lib/command_table.h"

namespace tesk::store {

// Each body checks the caller's origin first. The settings file and the stores are not part
// of this build yet, so every command then answers that plainly.
shell::CommandTable storage_command_table();

}  // namespace tesk::store
