// The shell's command handler: the thirteen commands the page may call, each beginning with
// the caller-origin check. Its names come from the command tables of the areas: the shell's
// own below, and the storage commands (store/storage_commands.h).
//
// Thread rules: shell_invoke_handler on the main thread, as the host calls it. The tables
// are constant and readable from any thread. get_pending_files may be called from any
// thread; open_external_url hands the address to the desktop and belongs to the main thread.
#pragma once

#include "lib/command_table.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <span>
#include <string>

namespace tesk::shell {

// Looks the name up exactly in shell_command_tables() and runs the entry: inline on the main
// thread, or as a task that answers when it ends. False for a name no table holds.
bool shell_invoke_handler(host::App& app, host::Invocation& invocation);

// get_pending_files, get_save_secret, open_external_url and update_status on the main
// thread; update_check and update_now as tasks.
CommandTable shell_command_table();

// Every table the handler looks names up in, in lookup order; no name is in two of them.
std::span<const CommandTable> shell_command_tables();

// Checks the caller, then hands the documents waiting for the page to `deliver` as a JSON
// array text, once those still loading have been read (on the loading thread then); the
// list is left empty.
Result<void> get_pending_files(const Result<std::string>& page_url, const OwnOrigin& own_origin, PendingFiles& pending,
                               std::function<void(std::string json_array)> deliver);

// Hands an http or https address to the system's default browser; any other text is
// refused with "Only http/https URLs allowed".
Result<void> open_external_url(const Result<std::string>& page_url, const OwnOrigin& own_origin,
                               const std::string& url);

}  // namespace tesk::shell
