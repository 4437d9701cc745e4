/*
 * Keeps the folders of earlier documents and saves and offers them, with the desktop's own
 * folders, as starting places for a save dialog. Paths enter through the two remember calls, which
 * store only the parent folder under a mutex. candidates() takes a snapshot, and
 * first_existing_folder looks at the disk only then. The dialog's title is worked out apart from
 * this, from the file name alone.
 */
#include "lib/save_dialog_place.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

namespace tesk::shell {
namespace {

// A relative path is resolved against the current directory at the time of the call, so a later
// change of directory can't move a remembered folder.
std::optional<std::filesystem::path> folder_of(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error || !absolute.has_parent_path())
        return std::nullopt;
    return absolute.parent_path();
}

std::optional<std::filesystem::path> from_glib(const gchar* path) {
    // GLib owns the string: it is copied into the path and must not be freed.
    if (!path || !*path)
        return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> first_existing_folder(const SaveFolderCandidates& candidates) {
    for (const auto* candidate :
         {&candidates.document, &candidates.last_save, &candidates.documents, &candidates.home}) {
        // This overload doesn't throw, so a folder that can't be examined is passed over like a
        // missing one.
        std::error_code error;
        if (*candidate && std::filesystem::is_directory(**candidate, error))
            return *candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> user_documents_folder() {
    return from_glib(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
}

std::optional<std::filesystem::path> user_home_folder() { return from_glib(g_get_home_dir()); }

std::string save_dialog_title(std::string_view file_name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> k_titles{{
        {"tesk", "Save Chart"},
        {"pdf", "Export PDF"},
        {"svg", "Export SVG"},
        {"png", "Export Image"},
        {"bmp", "Export Image"},
        {"txt", "Save Written Instructions"},
        {"glb", "Export 3-D Yarn"},
        {"obj", "Export 3-D Yarn"},
        {"usda", "Export 3-D Yarn"},
    }};
    // "Scarf.v2.PDF" gives "pdf" and so "Export PDF"; a name without a dot gives an empty
    // extension, which matches no entry.
    const std::size_t dot = file_name.rfind('.');
    std::string extension(dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, title] : k_titles)
        if (extension == known)
            return std::string(title);
    return "Save File";
}

void SaveFolderMemory::remember_document(const std::filesystem::path& file) {
    std::optional<std::filesystem::path> folder = folder_of(file);
    std::lock_guard lock(m_mutex);
    // A path whose folder can't be worked out clears the earlier one instead of keeping it.
    m_document = std::move(folder);
}

void SaveFolderMemory::remember_save(const std::filesystem::path& file) {
    std::optional<std::filesystem::path> folder = folder_of(file);
    std::lock_guard lock(m_mutex);
    m_last_save = std::move(folder);
}

SaveFolderCandidates SaveFolderMemory::candidates() const {
    std::lock_guard lock(m_mutex);
    return {m_document, m_last_save, user_documents_folder(), user_home_folder()};
}

}  // namespace tesk::shell
