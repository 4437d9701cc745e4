#include "store/storage_commands.h"

#include "host/app.h"

#include <array>

namespace tesk::store {

bool is_storage_command(std::string_view name) {
    static constexpr std::array<std::string_view, 7> k_names{
        "storage_settings_read", "storage_settings_write", "storage_get",  "storage_put",
        "storage_delete",        "storage_list",           "storage_clear"};
    for (std::string_view known : k_names)
        if (known == name)
            return true;
    return false;
}

void run_storage_command(host::App&, const host::Invocation& invocation) {
    invocation.responder.reject("The storage service is not available in this build yet.");
}

}  // namespace tesk::store
