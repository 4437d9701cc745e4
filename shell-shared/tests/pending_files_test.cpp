#include "lib/pending_files.h"

#include "tesk/testing/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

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
    dir.write("charts/a.tesk", "{}");
    const auto file = load_pending_file({"tesk"}, "charts/a.tesk", dir.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "charts/a.tesk");  // kept as given
    EXPECT_EQ(file->data, "e30=");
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

// The end record of a ZIP's directory, with no comment.
const std::string k_end_record = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// The bytes travel once, as base64, whether or not they are text.
TEST(PendingFiles, TheJsonFormCarriesTheBytesOnce) {
    tesk::testing::TempDir dir;
    const struct {
        std::string bytes;
        const char* json_tail;
    } cases[] = {
        {"", R"("contents":null,"data":""})"},
        {"\xEF\xBB\xBF{}", R"("contents":null,"data":"77u/e30="})"},
        {std::string("PK\x03\x04\xff", 5) + k_end_record,
         R"("contents":null,"data":"UEsDBP9QSwUGAAAAAAAAAAAAAAAAAAAAAAAA"})"},
    };
    for (const auto& c : cases) {
        const auto path = dir.write("a \"\x01.tesk", c.bytes);
        const auto file = load_pending_file({"tesk"}, path.string());
        ASSERT_TRUE(file);
        const std::string form = pending_file_json(*file);
        EXPECT_EQ(form, nlohmann::ordered_json::parse(form).dump());  // compact JSON, keys in order
        EXPECT_EQ(form,
                  R"({"path":")" + (dir.path() / "a \\\"\\u0001.tesk").string() + R"(","ext":"tesk",)" + c.json_tail);
    }
}

// The page judges the same table of starts (web/tesk/native-shell/document-starts.json).
TEST(PendingFiles, TheShellAndThePageTellADocumentByTheSameStart) {
    std::ifstream in(TESK_DOCUMENT_STARTS);
    ASSERT_TRUE(in) << TESK_DOCUMENT_STARTS;
    const nlohmann::json table = nlohmann::json::parse(in);
    ASSERT_FALSE(table.at("cases").empty());
    for (const nlohmann::json& start : table.at("cases")) {
        std::string piece = start.value("text", "");
        if (start.contains("hex")) {
            const std::string hex = start.at("hex");
            piece.clear();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                piece.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        std::string bytes;
        for (int i = 0; i < start.value("repeat", 1); ++i)
            bytes += piece;
        bytes += start.value("then", "");
        EXPECT_EQ(may_begin_document(bytes), start.at("document").get<bool>()) << start.at("name");
    }
}

// A file that cannot be a document crosses to the page without its bytes, named, and holds
// nothing of its launch's budget; the documents beside it are read as ever.
TEST(PendingFiles, AFileThatIsNoDocumentIsHandedOverUnread) {
    tesk::testing::TempDir dir;
    const auto noise = dir.write("noise.tesk", std::string(90, '\x9c'));
    const auto chart = dir.write("chart.tesk", "{" + std::string(49, ' '));
    LoadBudget budget(nullptr, 0, 100);
    ::testing::internal::CaptureStderr();
    const std::vector<PendingFile> files =
        pending_files_from_args({"tesk"}, {"tesk", "noise.tesk", "chart.tesk"}, dir.path(), budget);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "opened documents: " + noise.string() +
                  " is neither a chart archive nor a chart file; it is handed over unread\n");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(pending_file_json(files[0]), R"({"path":"noise.tesk","ext":"tesk","contents":null,"data":""})");
    EXPECT_EQ(files[0].size, 0u);
    EXPECT_EQ(files[1].size, 50u);
    EXPECT_EQ(budget.left(), 50u);
    (void)chart;
}

// A file that begins like an archive is one only with its directory's end record in its last
// 65,557 bytes: without one it is handed over unread, named, as the page would refuse it.
TEST(PendingFiles, AnArchiveStartWithoutItsDirectoryAtTheEndIsHandedOverUnread) {
    tesk::testing::TempDir dir;
    const std::string body(100000, 'x');
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        {"ends-with-record.tesk", "PK" + body + k_end_record, true},
        {"record-and-longest-comment.tesk", "PK" + body + k_end_record + std::string(65535, 'c'), true},
        {"small-with-record.tesk", "PK" + k_end_record, true},
        {"no-record.tesk", "PK" + body, false},
        {"record-too-early.tesk", "PK" + k_end_record + std::string(65536, 'c') + body, false},
        {"record-cut-short.tesk", "PK" + body + k_end_record.substr(0, 21), false},
    };
    for (const auto& c : cases) {
        const auto path = dir.write(c.name, c.bytes);
        ::testing::internal::CaptureStderr();
        const auto file = load_pending_file({"tesk"}, path.string());
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->size, c.read ? c.bytes.size() : 0u) << c.name;
        EXPECT_EQ(said, c.read ? ""
                               : "opened documents: " + path.string() +
                                     " begins like a chart archive but has no archive directory at its end; "
                                     "it is handed over unread\n")
            << c.name;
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
    const auto first = dir.write("b.tesk", "{1}").string();
    const auto second = dir.write("a.tesk", "{2}").string();
    PendingFiles pending;
    pending.append(pending_files_from_args({"tesk"}, {first, first, "--flag", second}));
    const auto taken = nlohmann::json::parse(taken_now(pending));
    ASSERT_EQ(taken.size(), 2u);  // the program path itself is never a document
    EXPECT_EQ(taken[0]["path"], first);
    EXPECT_EQ(taken[1]["path"], second);
    EXPECT_EQ(taken_now(pending), "[]");
}

// The page parses each answer whole on its own thread: small documents come together, a large
// one in parts of whole base64 groups, each answer within k_max_take_bytes of data, and what
// the documents held is given back once they are taken.
TEST(PendingFiles, LargeDocumentsAreTakenInParts) {
    tesk::testing::TempDir dir;
    std::string large = "{";
    for (std::size_t i = 0; large.size() < k_max_take_bytes * 2; ++i)
        large += static_cast<char>(' ' + i % 90);
    const std::vector<std::pair<std::string, std::string>> documents = {
        {dir.write("a.tesk", "{a}").string(), "{a}"},
        {dir.write("b.tesk", large).string(), large},
        {dir.write("c.tesk", "{c}").string(), "{c}"},
        {dir.write("d.tesk", "{d}").string(), "{d}"},
    };
    std::vector<std::string> args = {"tesk"};
    for (const auto& document : documents)
        args.push_back(document.first);
    std::vector<PendingFile> files = pending_files_from_args({"tesk"}, args);
    std::vector<std::string> whole;
    for (const PendingFile& file : files)
        whole.push_back(file.data);
    PendingFiles pending;
    pending.append(files);

    std::vector<std::string> paths;
    std::vector<std::string> joined;
    std::size_t answers = 0;
    bool continuing = false;
    for (auto answer = nlohmann::json::parse(taken_now(pending)); !answer.empty();
         answer = nlohmann::json::parse(taken_now(pending)), ++answers) {
        ASSERT_LT(answers, 10u);
        std::size_t data = 0;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            const auto& record = answer[i];
            data += record["data"].get<std::string>().size();
            EXPECT_EQ(record["data"].get<std::string>().size() % 4, 0u) << "a part ends on a whole base64 group";
            if (record.contains("more")) {
                EXPECT_EQ(i + 1, answer.size()) << "a part in the middle of a document ends its answer";
            }
            if (continuing) {
                EXPECT_EQ(record["path"], paths.back());
                joined.back() += record["data"].get<std::string>();
            } else {
                paths.push_back(record["path"]);
                joined.push_back(record["data"]);
            }
            continuing = record.contains("more");
        }
        EXPECT_LE(data, k_max_take_bytes);
    }
    EXPECT_EQ(answers, 3u);  // a and b's first part; b's second; b's last, c and d
    ASSERT_EQ(paths.size(), documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        EXPECT_EQ(paths[i], documents[i].first);
        EXPECT_EQ(joined[i], whole[i]) << documents[i].first;
    }
    EXPECT_TRUE(pending.reserve(k_max_held_document_bytes)) << "nothing is held once all are taken";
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
              "opened documents: " + huge.string() +
                  " would take its launch past 512 MiB of documents together; it is left out\n");
}

// What one later launch hands over is checked before anything is read: each file once, at
// most so many documents and so many bytes, with the sentence the later launch reports.
TEST(PendingFiles, ALaterLaunchIsBoundedBeforeAnythingIsRead) {
    tesk::testing::TempDir dir;
    dir.write("a.tesk", "aaaa");
    std::filesystem::create_symlink(dir.path() / "a.tesk", dir.path() / "link.tesk");
    const auto big = dir.write("big.tesk", "");
    std::filesystem::resize_file(big, k_max_held_document_bytes / 2 + 1);  // sparse
    std::filesystem::copy_file(big, dir.path() / "big2.tesk");

    // The same file four times (once through a link) is handed over once.
    Result<LaunchDocuments> same = launch_documents(
        {"tesk"}, {"tesk", "a.tesk", "notes.txt", "a.tesk", dir.path() / "a.tesk", "link.tesk", "absent.tesk"},
        dir.path());
    ASSERT_TRUE(same) << same.error().message();
    EXPECT_EQ(same.value().args, (std::vector<std::string>{"tesk", "a.tesk", "absent.tesk"}));
    EXPECT_EQ(same.value().bytes, 4u);

    std::vector<std::string> many{"tesk"};
    for (std::size_t i = 0; i <= k_max_launch_documents; ++i)
        many.push_back("chart-" + std::to_string(i) + ".tesk");
    const struct {
        std::vector<std::string> args;
        const char* refusal;
    } refused[] = {
        {many,
         "A launch may hand over at most 16 documents at once; this one named 17. Open them in smaller "
         "groups."},
        {{"tesk", "big.tesk", "big2.tesk"},
         "A launch may hand over at most 512 MiB of documents at once; these hold 513 MiB. Open them in "
         "smaller groups."},
    };
    for (const auto& c : refused) {
        Result<LaunchDocuments> documents = launch_documents({"tesk"}, c.args, dir.path());
        ASSERT_FALSE(documents);
        EXPECT_EQ(documents.error().message(), c.refusal);
    }
}

// Documents waiting for the page and loads under way share one bound; taking them frees it.
TEST(PendingFiles, WaitingAndLoadingDocumentsShareOneBound) {
    tesk::testing::TempDir dir;
    const auto file = dir.write("a.tesk", std::string(1000, ' ')).string();
    PendingFiles pending;
    ASSERT_TRUE(pending.reserve(k_max_held_document_bytes - 1000));
    EXPECT_FALSE(pending.reserve(1001));
    pending.begin_load();
    pending.end_load(pending_files_from_args({"tesk"}, {"tesk", file}), k_max_held_document_bytes - 1000);
    EXPECT_FALSE(pending.reserve(k_max_held_document_bytes - 999));  // the loaded one waits
    EXPECT_TRUE(pending.reserve(k_max_held_document_bytes - 1000));
    pending.begin_load();
    pending.end_load({}, k_max_held_document_bytes - 1000);
    pending.take([](std::string) {});
    EXPECT_TRUE(pending.reserve(k_max_held_document_bytes));
}

// A launch's budget counts the bytes read, not the sizes found at its check: a file that grows
// after the check (a download still being written) is left out by name once it would pass
// what is left, and the documents before it stay.
TEST(PendingFiles, ALaunchIsReadAgainstWhatIsLeftOfItsBudget) {
    tesk::testing::TempDir dir;
    const auto first = dir.write("first.tesk", std::string(60, ' '));
    const auto growing = dir.write("growing.tesk", std::string(10, ' '));
    const auto last = dir.write("last.tesk", std::string(30, ' '));
    Result<LaunchDocuments> checked =
        launch_documents({"tesk"}, {"tesk", "first.tesk", "growing.tesk", "last.tesk"}, dir.path());
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked.value().bytes, 100u);
    dir.write("growing.tesk", std::string(50, ' '));  // past the 40 bytes the first one leaves

    LoadBudget budget(nullptr, checked.value().bytes, 100);
    ::testing::internal::CaptureStderr();
    const std::vector<PendingFile> files = pending_files_from_args({"tesk"}, checked.value().args, dir.path(), budget);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "opened documents: " + growing.string() +
                  " would take its launch past 512 MiB of documents together; it is left out\n");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "first.tesk");
    EXPECT_EQ(files[1].path, "last.tesk");
    EXPECT_EQ(budget.left(), 10u);
    (void)first;
    (void)last;
}

// Bytes read past what a launch's check counted must fit beside what PendingFiles holds.
TEST(PendingFiles, GrowthPastTheCheckIsCountedWithTheDocumentsWaiting) {
    tesk::testing::TempDir dir;
    const auto file = dir.write("a.tesk", std::string(8, ' '));
    const auto pending = std::make_shared<PendingFiles>();
    ASSERT_TRUE(pending->reserve(k_max_held_document_bytes - 2));  // another load holds nearly all
    ASSERT_TRUE(pending->reserve(2));                              // this load's check found 2 bytes
    LoadBudget budget(pending, 2);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(pending_files_from_args({"tesk"}, {"tesk", file.string()}, {}, budget).empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(file.string() + " would take the documents waiting"),
              std::string::npos);
    EXPECT_EQ(budget.reserved(), 2u);
}

}  // namespace
}  // namespace tesk::shell
