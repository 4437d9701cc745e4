#pragma once
// What the native save dialog shows: the suggested file name, the dialog's title and the
// folder it opens in (the toolkit's own choice when there is none).

#include <filesystem>
#include <optional>
#include <string>

namespace tesk::host {

struct SaveDialogRequest {
    std::string suggested_name;
    std::string title;
    std::optional<std::filesystem::path> folder;
};

}  // namespace tesk::host
