/*
 * Checks where a save dialog opens and how it is titled. first_existing_folder takes places in
 * order of preference and returns the first that is a folder now, SaveFolderMemory keeps the
 * folders of the latest document and save, and save_dialog_title goes by the file's extension.
 */
#include "lib/save_dialog_place.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace tesk::shell {
namespace {

TEST(SaveDialogPlace, OpensInTheFirstFolderThatStillExists) {
    tesk::testing::TempDir dir;
    for (const char* name : {"document", "saved", "documents", "home"})
        std::filesystem::create_directory(dir.path() / name);
    // This path exists but is no folder, so it must be passed over like a missing one.
    dir.write("a-file", "x");
    const auto at = [&](const char* name) { return std::optional(dir.path() / name); };

    EXPECT_EQ(first_existing_folder({at("document"), at("saved"), at("documents"), at("home")}), at("document"));
    EXPECT_EQ(first_existing_folder({at("gone"), at("saved"), at("documents"), at("home")}), at("saved"));
    EXPECT_EQ(first_existing_folder({std::nullopt, at("a-file"), at("documents"), at("home")}), at("documents"));
    EXPECT_EQ(first_existing_folder({std::nullopt, std::nullopt, std::nullopt, at("home")}), at("home"));
    // With nothing left to open in, the result is empty rather than a path that is gone.
    EXPECT_EQ(first_existing_folder({at("gone"), std::nullopt, std::nullopt, at("gone-too")}), std::nullopt);
}

TEST(SaveDialogPlace, RemembersTheFoldersOfDocumentsAndSaves) {
    tesk::testing::TempDir dir;
    SaveFolderMemory memory;
    EXPECT_EQ(memory.candidates().document, std::nullopt);
    // Neither charts nor exports is created: remembering works on the path alone and does not ask
    // whether the folder exists.
    memory.remember_document(dir.path() / "charts" / "hat.tesk");
    memory.remember_save(dir.path() / "exports" / "hat.pdf");
    EXPECT_EQ(memory.candidates().document, dir.path() / "charts");
    EXPECT_EQ(memory.candidates().last_save, dir.path() / "exports");
    // A document named relative to the working folder is placed from it.
    memory.remember_document("scarf.tesk");
    EXPECT_EQ(memory.candidates().document, std::filesystem::current_path());
}

TEST(SaveDialogPlace, TitlesNameWhatIsSaved) {
    // Case is ignored and only the last extension counts, so hat.tesk.bak gets the same general
    // title as a name without one.
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"Hat.tesk", "Save Chart"},
        {"hat.PDF", "Export PDF"},
        {"hat.svg", "Export SVG"},
        {"hat.png", "Export Image"},
        {"hat.txt", "Save Written Instructions"},
        {"hat.glb", "Export 3-D Yarn"},
        {"hat", "Save File"},
        {"hat.tesk.bak", "Save File"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save_dialog_title(c.file), c.title) << c.file;
}

}  // namespace
}  // namespace tesk::shell
