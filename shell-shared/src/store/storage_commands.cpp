#include "store/storage_commands.h"

#include "lib/caller_origin.h"

#include <array>

namespace tesk::store {
namespace {

using shell::CommandEntry;
using shell::RunsOn;

void storage_not_available(host::App& app, const host::Invocation& invocation) {
    if (!shell::admit_own_page(app, invocation))
        return;
    invocation.responder.reject("The storage service is not available in this build yet.");
}

constexpr std::array<CommandEntry, 7> k_storage_commands{{
    {"storage_settings_read", RunsOn::task, storage_not_available},
    {"storage_settings_write", RunsOn::task, storage_not_available},
    {"storage_get", RunsOn::task, storage_not_available},
    {"storage_put", RunsOn::task, storage_not_available},
    {"storage_delete", RunsOn::task, storage_not_available},
    {"storage_list", RunsOn::task, storage_not_available},
    {"storage_clear", RunsOn::task, storage_not_available},
}};

}  // namespace

shell::CommandTable storage_command_table() { return k_storage_commands; }

}  // namespace tesk::store
