// Replacing a file's content so that a reader (or the next start) sees the old content or
// the new, never a torn mix: a temporary file beside it, flushed to disk, then one rename.
//
// Thread rules: any thread; writers of one file each use a temporary file of their own, and the last
// rename wins.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <string_view>

namespace tesk {

// Fails with the system's text; a failed write leaves the old file and no temporary file.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tesk
