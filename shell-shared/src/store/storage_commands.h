// The page's storage commands (storage_settings_read, storage_settings_write, storage_get,
// storage_put, storage_delete, storage_list, storage_clear), as the storage area's command
// table.
//
// Each body takes the managed OwnOrigin and StorageState and its arguments, checks the
// caller's origin, runs its file work as one task on the blocking pool and answers:
// storage_get raw bytes (0x00 for no value, else 0x01 and the value), storage_list and
// storage_settings_read JSON, the others null; a failure rejects with one text.
//
// Thread rules: the table is constant, readable from any thread; every entry runs as a
// task on a worker, never on the main thread, and waits there for its file work.
#pragma once

#include "lib/command_table.h"
#include "tesk/result.h"

#include <map>
#include <string>

namespace tesk::store {

shell::CommandTable storage_command_table();

// One header of a command request, percent-decoded: fails with "the request has no <name>
// header", "the <name> header is not ASCII" (a byte other than TAB or 0x20-0x7E) or the
// decoding's error.
Result<std::string> request_header(const std::map<std::string, std::string>& headers, const std::string& name);

}  // namespace tesk::store
