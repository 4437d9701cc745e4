// The install layer: an update package is a tar archive of the application folder (the
// executable, its share/ and webroot/). Installing extracts it into a staging folder beside
// the installed one and swaps the two by renames; relaunching starts the new executable.
//
// Extraction writes only below the staging folder: absolute names, ".." components, links
// whose target leaves the tree, and kinds other than files, folders and symbolic links are
// refused, and no link is ever followed while writing.
//
// Only an installed application folder is ever replaced: one that holds the marker file
// `k_app_folder_marker`, which the install rules put there. A development build runs from its
// build tree, which has no marker, so an update never swaps it away.
//
// Thread rules: any thread; the calls block on the disk. Run nothing from a package before
// its signature has been checked.
#pragma once

#include "tesk/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {

// The file that marks an installed application folder (the packaging's install rules write it).
inline constexpr std::string_view k_app_folder_marker = ".app-folder";

// Whether `folder` is an installed application folder: it holds the marker as a regular file.
bool is_installed_app_folder(const std::filesystem::path& folder);

// Extracts the archive into `folder`, which must exist and be empty.
Result<void> extract_tar(std::string_view archive, const std::filesystem::path& folder);

// Replaces `install_dir` by the package's tree, which must hold the executable
// `executable_name`. The old tree is removed once the new one is in place; a failure leaves
// the installed folder as it was. A folder that is not an installed application folder is
// refused before anything is written.
Result<void> install_package(std::string_view package, const std::filesystem::path& install_dir,
                             const std::string& executable_name);

// Starts the program with these arguments (argv[0] first), directly, without a shell, and
// does not wait for it.
Result<void> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace tesk::host
