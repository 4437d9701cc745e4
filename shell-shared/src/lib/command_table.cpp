#include "lib/command_table.h"

namespace tesk::shell {

const CommandEntry* find_command(std::span<const CommandTable> tables, std::string_view name) {
    for (const CommandTable& table : tables)
        for (const CommandEntry& entry : table)
            if (entry.name == name)
                return &entry;
    return nullptr;
}

bool dispatch_command(std::span<const CommandTable> tables, host::App& app, host::Invocation& invocation) {
    const CommandEntry* entry = find_command(tables, invocation.command);
    if (!entry)
        return false;
    if (entry->runs_on == RunsOn::main) {
        entry->body(app, invocation);
        return true;
    }
    // The task owns the invocation from here on, so its responder lives until the task
    // answers (or, if the task ends without answering, tells the page so).
    auto task = std::make_shared<host::Invocation>(std::move(invocation));
    app.executor().spawn([&app, body = entry->body, task] { body(app, *task); });
    return true;
}

}  // namespace tesk::shell
