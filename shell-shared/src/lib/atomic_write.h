// Replacing a file's content so that a reader (or the next start) sees the old content or
// the new, never a torn mix: a temporary file ".tmp-<name>-<pid>-<counter>" beside it,
// flushed to disk, then one rename. The counter is process-wide, so concurrent writes of
// one file never share a temporary file.
//
// Thread rules: any thread; writers of one file each use a temporary file of their own, and
// the last rename wins.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace tesk {

enum class WhenNoTemporary {
    fail,          // the write fails
    write_direct,  // the target is written in place: for folders that take no new file but
                   // let an existing one be replaced (a document the user chose to overwrite)
};

// Fails with "<path> has no folder", "<path> has no file name", "writing <path> failed:
// <error>", or "writing <path> failed (<error>) and its temporary file could not be removed:
// <removal error>". A failed write leaves the old file and no temporary file.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   WhenNoTemporary when_no_temporary = WhenNoTemporary::fail);

// Takes each slice of the new content in order; false once a write has failed.
using ContentWriter = std::function<bool(std::string_view bytes)>;
// Produces the content through the writer; false stops the write (the old file stays).
using ContentSource = std::function<bool(const ContentWriter& write)>;

// The same for content produced in slices, so a large file never sits in memory whole. A
// source that stops without a failed write fails with "writing <path> failed: its content
// could not be produced".
Result<void> write_file_atomically(const std::filesystem::path& path, const ContentSource& source,
                                   WhenNoTemporary when_no_temporary = WhenNoTemporary::fail);

// The same at `relative` inside the folder open as `folder` (AT_FDCWD: the working folder), so
// the file lands in that folder wherever it has been moved since it was opened; `shown` is the
// path the messages name.
Result<void> write_file_atomically_at(int folder, const std::filesystem::path& relative,
                                      const std::filesystem::path& shown, const ContentSource& source,
                                      WhenNoTemporary when_no_temporary = WhenNoTemporary::fail);
Result<void> write_file_atomically_at(int folder, const std::filesystem::path& relative,
                                      const std::filesystem::path& shown, std::string_view bytes);

}  // namespace tesk
