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

// Rejects the invocation with "The command <name> needs the state <state>, which is not
// managed.".
void reject_unmanaged(const host::Invocation& invocation, std::string_view state);

// The managed state of type T for a command body; without one, the invocation is rejected
// as unmanaged (`state` names the type) and the answer is null. Any thread.
template <typename T>
std::shared_ptr<T> managed_state(host::App& app, const host::Invocation& invocation, std::string_view state) {
    std::shared_ptr<T> found = app.state<T>();
    if (!found)
        reject_unmanaged(invocation, state);
    return found;
}

}  // namespace tesk::shell
