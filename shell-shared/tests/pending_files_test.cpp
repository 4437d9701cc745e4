#include "lib/pending_files.h"

#include "tesk/testing/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tesk::shell {
namespace {

TEST(PendingFiles, OnlyReadableDocumentsWithTheExtensionCount) {
    tesk::testing::TempDir dir;
    for (const char* name : {"Chart.TESK", "chart.Tesk", "chart.tesk.bak", "chart", ".tesk", "chart.", "notes.txt"})
        dir.write(name, "x");
    std::filesystem::create_directory(dir.path() / "folder.tesk");
    ::mkfifo((dir.path() / "pipe.tesk").c_str(), 0600);  // reading it would block the start

    const struct {
        const char* name;
        const char* ext;  // null: not a document
    } cases[] = {
        {"Chart.TESK", "tesk"}, {"chart.Tesk", "tesk"},   {"chart.tesk.bak", nullptr}, {"chart", nullptr},
        {".tesk", nullptr},     {"chart.", nullptr},      {"notes.txt", nullptr},      {"folder.tesk", nullptr},
        {"pipe.tesk", nullptr}, {"absent.tesk", nullptr},
    };
    for (const auto& c : cases) {
        const auto file = load_pending_file({"tesk"}, (dir.path() / c.name).string());
        if (!c.ext) {
            EXPECT_FALSE(file) << c.name;
            continue;
        }
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->ext, c.ext);
        EXPECT_EQ(file->path, (dir.path() / c.name).string());
    }
    EXPECT_FALSE(load_pending_file({}, (dir.path() / "Chart.TESK").string()));
}

TEST(PendingFiles, RelativePathsOfALaterLaunchAreReadInItsFolder) {
    tesk::testing::TempDir dir;
    dir.write("charts/a.tesk", "later");
    const auto file = load_pending_file({"tesk"}, "charts/a.tesk", dir.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "charts/a.tesk");  // kept as given
    EXPECT_EQ(file->contents, "later");
    EXPECT_FALSE(load_pending_file({"tesk"}, "charts/a.tesk", dir.path() / "elsewhere"));
}

TEST(PendingFiles, ADocumentOverTheCapIsLeftOutUnread) {
    tesk::testing::TempDir dir;
    const auto huge = dir.write("huge.tesk", "");
    std::filesystem::resize_file(huge, k_max_document_bytes + 1);  // sparse: nothing is written
    EXPECT_FALSE(load_pending_file({"tesk"}, huge.string()));
    std::filesystem::resize_file(huge, 3);
    EXPECT_TRUE(load_pending_file({"tesk"}, huge.string()));
}

TEST(PendingFiles, TextBytesAndTheirJsonForm) {
    tesk::testing::TempDir dir;
    const struct {
        std::string bytes;
        const char* json_tail;
    } cases[] = {
        {"", R"("contents":"","data":""})"},
        {"\xEF\xBB\xBFhi", R"("contents":"﻿hi","data":"77u/aGk="})"},  // the BOM stays in the text
        {std::string("PK\x03\x04\xff", 5), R"("contents":null,"data":"UEsDBP8="})"},
    };
    for (const auto& c : cases) {
        const auto path = dir.write("a.tesk", c.bytes);
        const auto file = load_pending_file({"tesk"}, path.string());
        ASSERT_TRUE(file);
        EXPECT_EQ(serialize_pending_file(*file).dump(),
                  R"({"path":")" + path.string() + R"(","ext":"tesk",)" + c.json_tail);
    }
}

TEST(PendingFiles, ArgumentsAfterTheProgramInOrderAndTakenOnce) {
    tesk::testing::TempDir dir;
    const auto first = dir.write("b.tesk", "1").string();
    const auto second = dir.write("a.tesk", "2").string();
    PendingFiles pending;
    pending.append(pending_files_from_args({"tesk"}, {first, first, "--flag", second}));
    const std::vector<PendingFile> taken = pending.take();
    ASSERT_EQ(taken.size(), 2u);  // the program path itself is never a document
    EXPECT_EQ(taken[0].path, first);
    EXPECT_EQ(taken[1].path, second);
    EXPECT_TRUE(pending.take().empty());
}

}  // namespace
}  // namespace tesk::shell
