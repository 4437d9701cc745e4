#include "lib/pending_files.h"

#include "tesk/testing/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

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

std::string taken_now(PendingFiles& pending) {
    std::optional<std::string> list;
    pending.take([&](std::string given) { list = std::move(given); });
    EXPECT_TRUE(list) << "the list was not handed over at once";
    return list.value_or("");
}

TEST(PendingFiles, ArgumentsAfterTheProgramInOrderAndTakenOnce) {
    tesk::testing::TempDir dir;
    const auto first = dir.write("b.tesk", "1").string();
    const auto second = dir.write("a.tesk", "2").string();
    PendingFiles pending;
    pending.append(pending_files_from_args({"tesk"}, {first, first, "--flag", second}));
    const auto taken = nlohmann::json::parse(taken_now(pending));
    ASSERT_EQ(taken.size(), 2u);  // the program path itself is never a document
    EXPECT_EQ(taken[0]["path"], first);
    EXPECT_EQ(taken[1]["path"], second);
    EXPECT_EQ(taken_now(pending), "[]");
}

TEST(PendingFiles, ARequestDuringALoadIsAnsweredWhenItEnds) {
    tesk::testing::TempDir dir;
    const auto early = dir.write("early.tesk", "e").string();
    const auto late = dir.write("late.tesk", "l").string();
    PendingFiles pending;
    pending.append(pending_files_from_args({"tesk"}, {"tesk", early}));
    pending.begin_load();
    std::vector<std::string> answers;
    pending.take([&](std::string list) { answers.push_back(std::move(list)); });
    pending.take([&](std::string list) { answers.push_back(std::move(list)); });
    EXPECT_TRUE(answers.empty());

    std::thread loader([&] { pending.end_load(pending_files_from_args({"tesk"}, {"tesk", late})); });
    loader.join();
    ASSERT_EQ(answers.size(), 2u);
    const auto first = nlohmann::json::parse(answers[0]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["path"], early);
    EXPECT_EQ(first[1]["path"], late);
    EXPECT_EQ(answers[1], "[]");  // taken already
}

TEST(PendingFiles, PipesAndHugeFilesAreLeftOutUnread) {
    tesk::testing::TempDir dir;
    const auto pipe = dir.path() / "pipe.tesk";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Sparse: its size says 513 MiB, and reading it would allocate that much.
    const auto huge = dir.write("huge.tesk", "");
    std::filesystem::resize_file(huge, k_max_document_bytes + 1);
    EXPECT_FALSE(load_pending_file({"tesk"}, pipe.string()));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_pending_file({"tesk"}, huge.string()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "opened documents: " + huge.string() + " is larger than 512 MiB; it is left out\n");
}

}  // namespace
}  // namespace tesk::shell
