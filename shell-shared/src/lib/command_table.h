// Command tables: each area of the shell (its own commands, storage, and later others) lists
// its commands once as {name, where it runs, handler}; a command handler looks the name up in
// its tables and runs the entry on the main thread or as a task. A name that no table holds
// is not handled, so it can never reach another command's body.
//
// Thread rules: the tables are constant data, readable from any thread. dispatch_command is
// called on the main thread (where the host delivers invocations); main entries run there
// and must stay short, task entries run on a worker of the application's executor.
#pragma once

#include "host/app.h"

#include <memory>
#include <span>
#include <string_view>

namespace tesk::shell {

enum class RunsOn {
    main,  // inline, on the thread that delivered the invocation
    task,  // started on a worker; the handler answers when its work ends
};

// Answers the invocation, at once or later, and checks whatever the command needs first
// (the caller's origin, its states, its arguments): nothing is checked for it.
using CommandBody = void (*)(host::App& app, const host::Invocation& invocation);

struct CommandEntry {
    std::string_view name;  // matched exactly, case included
    RunsOn runs_on;
    CommandBody body;
};

// One area's entries.
using CommandTable = std::span<const CommandEntry>;

// The entry named exactly `name` in the first table that has it; null when none does.
const CommandEntry* find_command(std::span<const CommandTable> tables, std::string_view name);

// Looks the invocation's command up in the tables. Not found: false, and the invocation is
// left to the caller (the host answers that the command was not found). Found: runs the
// entry (a task entry takes the invocation with it) and answers true.
bool dispatch_command(std::span<const CommandTable> tables, host::App& app, host::Invocation& invocation);

// Command bodies look their states up through the host's one look-up.
using host::managed_state;

}  // namespace tesk::shell
