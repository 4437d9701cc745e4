#pragma once
// Where the save dialog opens and what its title says. It opens in the folder of the document
// the app was given, else the folder of the last save, else the user's documents folder, else
// home: the first of them that is a folder now.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::shell {

struct SaveFolderCandidates {
    std::optional<std::filesystem::path> document;
    std::optional<std::filesystem::path> last_save;
    std::optional<std::filesystem::path> documents;
    std::optional<std::filesystem::path> home;
};

std::optional<std::filesystem::path> first_existing_folder(const SaveFolderCandidates& candidates);

// The user's documents folder as the desktop names it (its user-dirs setting), and home.
std::optional<std::filesystem::path> user_documents_folder();
std::optional<std::filesystem::path> user_home_folder();

// "Save Chart", "Export PDF", ...: named for what the file holds, by its extension.
std::string save_dialog_title(std::string_view file_name);

// The folders this run has learnt: the last document handed to the app and the last save.
// Any thread.
class SaveFolderMemory {
public:
    void remember_document(const std::filesystem::path& file);
    void remember_save(const std::filesystem::path& file);
    SaveFolderCandidates candidates() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_document;
    std::optional<std::filesystem::path> m_last_save;
};

}  // namespace tesk::shell
