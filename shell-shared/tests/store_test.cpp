/*
 * Tests the storage layer below the commands: how names become file names, how values, settings
 * and temporary files behave on disk, and how a file is replaced atomically. A store is a folder
 * under db in the data folder, and each key is one file in it, so many checks look at the folder
 * directly as well as asking the store functions. A StorageState is given either a path alone or a
 * path with an open descriptor of the folder; with the descriptor, work must follow the folder
 * itself when it is moved or deleted, and the path serves for messages.
 */
#include "lib/atomic_write.h"
#include "store/settings.h"
#include "store/store.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <thread>

namespace tesk::store {
namespace {

using tesk::testing::read_file;

// Names are sorted because a directory iterator gives them in no set order. Hidden files are
// included, so a leftover .tmp- file shows up in the comparisons.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StorageNames, EncodeAndDecode) {
    // Lower-case letters, digits, - and _ stay as they are; other bytes become % and two
    // upper-case hex digits, so A (0x41) gives %41. Escaping capitals keeps Ab and ab apart even
    // where file names ignore case, and with / and . escaped a name stays one path component. The
    // last name is built with its length, since a plain literal would stop at the zero byte.
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"Ab", "k_%41b"},
        {"a.b", "k_a%2Eb"},
        {"\xC3\xA9", "k_%C3%A9"},
        {"abc-_09", "k_abc-_09"},
        {"a/../b", "k_a%2F%2E%2E%2Fb"},
        {std::string("a\0b", 3), "k_a%00b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_storage_name(c.name).value(), c.file) << c.file;
        EXPECT_EQ(decode_storage_name(c.file).value(), c.name) << c.file;
    }
}

TEST(StorageNames, TheEncodedLengthIsBoundedAt200Bytes) {
    // The k_ prefix counts towards the limit: 198 plain letters make 200 bytes, and 66 dots at
    // three bytes each also make 198 + 2 = 200. One more letter gives 201, one more dot 203.
    EXPECT_EQ(encode_storage_name(std::string(198, 'a')).value().size(), 200u);
    EXPECT_EQ(encode_storage_name(std::string(66, '.')).value().size(), 200u);
    const Result<std::string> long_name = encode_storage_name(std::string(199, 'a'));
    EXPECT_EQ(long_name.error().message(), "The storage key \"" + std::string(199, 'a') +
                                               "\" is too long to be a file name (201 bytes encoded, at most 200).");
    EXPECT_NE(encode_storage_name(std::string(67, '.')).error().message().find("(203 bytes encoded"),
              std::string::npos);
    EXPECT_EQ(encode_storage_name("").error().message(), "A storage key or store name must not be empty.");
}

TEST(StorageNames, DecodingIsLenientAboutEscapesButNotAboutErrors) {
    EXPECT_EQ(decode_storage_name("k_%2e").value(), ".");
    // The two characters after the % are read as a signed hex number, so +E is 14, the byte 0x0E.
    EXPECT_EQ(decode_storage_name("k_%+E").value(), "\x0E");
    EXPECT_EQ(decode_storage_name("k_A").value(), "A");  // not escaped, still taken
    // Header values use the same escapes but carry no k_ prefix.
    EXPECT_EQ(decode_header_value("a%2Fb").value(), "a/b");
    // In the fourth case bytes do follow the a, but the next one is only the first half of a
    // two-byte character, and this counts as a cut escape, not a bad one. In the last, 0xFF is a
    // well-formed escape but a byte that UTF-8 does not use.
    const struct {
        std::string text;
        std::string message;
    } failures[] = {
        {"notes.txt", "\"notes.txt\" is not a storage file name"},
        {"k", "\"k\" is not a storage file name"},
        {"k_a%2", "\"k_a%2\" ends inside an escape"},
        {"k_%a\xC3\xA9", "\"k_%a\xC3\xA9\" ends inside an escape"},
        {"k_a%zz", "\"k_a%zz\" has a bad escape %zz"},
        {"k_%FF", "\"k_%FF\" does not decode to UTF-8"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(decode_storage_name(f.text).error().message(), f.message) << f.text;
    EXPECT_EQ(decode_header_value("a%2").error().message(), "\"a%2\" ends inside an escape");
}

// Works on a data folder that does not exist yet; the first write makes it. dir comes first
// because state is initialised from its path.
class Stores : public ::testing::Test {
protected:
    testing::TempDir dir;
    StorageState state{dir.path() / "data"};
};

TEST_F(Stores, AbsentEmptyAndPresentValuesDiffer) {
    // Success with no value inside means the key is absent; a failure would be an error in the
    // Result instead.
    EXPECT_EQ(store_get(state, "s", "k").value(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));  // reading creates nothing
    ASSERT_TRUE(store_put(state, "s", "k", ""));
    EXPECT_EQ(store_get(state, "s", "k").value(), std::optional<std::string>(""));
    // The explicit length keeps the leading zero byte, where a plain literal would give an empty
    // string.
    const std::string binary("\x00\x01\xFF\n", 4);
    ASSERT_TRUE(store_put(state, "My Store", "Key.1", binary));
    EXPECT_EQ(store_get(state, "My Store", "Key.1").value(), binary);
    // The file holds the bare value, without a presence byte. Its path shows the escapes at work:
    // M is 4D, the space 20, S 53, K 4B and the dot 2E.
    EXPECT_EQ(read_file(dir.path() / "data/db/k_%4Dy%20%53tore/k_%4Bey%2E1"), binary);
}

TEST_F(Stores, ListDeleteAndClear) {
    EXPECT_EQ(store_list(state, "never").value(), std::vector<std::string>{});
    EXPECT_TRUE(store_delete(state, "never", "k"));
    EXPECT_TRUE(store_clear(state, "never"));
    for (const char* key : {"b", "B", "a", "\xC3\xA9"})
        ASSERT_TRUE(store_put(state, "s", key, key));
    // The order is that of the decoded keys' bytes. Sorted by file name, the accented key
    // (k_%C3%A9) would come before k_a, since % sorts below the letters.
    EXPECT_EQ(store_list(state, "s").value(), (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
    EXPECT_TRUE(store_delete(state, "s", "a"));
    EXPECT_TRUE(store_delete(state, "s", "a"));  // gone already: still fine
    EXPECT_EQ(store_list(state, "s").value(), (std::vector<std::string>{"B", "b", "\xC3\xA9"}));
    EXPECT_TRUE(store_clear(state, "s"));
    EXPECT_EQ(store_list(state, "s").value(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data/db/k_s"));  // the folder stays
}

TEST_F(Stores, ForeignFilesInAStoreFolder) {
    ASSERT_TRUE(store_put(state, "s", "a", "1"));
    dir.write("data/db/k_s/.tmp-k_a-12-0", "half");
    // %61 is a needless escape for a, so this second file decodes to the same key as k_a.
    dir.write("data/db/k_s/k_%61", "2");
    EXPECT_EQ(store_list(state, "s").value(), (std::vector<std::string>{"a", "a"}));  // skipped, then listed twice
    // A name without the k_ prefix fails the whole listing; only temporary files are passed over.
    dir.write("data/db/k_s/notes.txt", "x");
    EXPECT_EQ(store_list(state, "s").error().message(), "\"notes.txt\" is not a storage file name");
    dir.write("data/db/k_t/k_\xFF", "x");
    EXPECT_EQ(store_list(state, "t").error().message(),
              "\"k_\\u{dcff}\" in " + (dir.path() / "data/db/k_t").string() + " is not UTF-8");
}

TEST_F(Stores, ABadKeyFailsAfterTheFolderIsMade) {
    // The store folder is made before the key is encoded, so the refused put still leaves an empty
    // folder behind.
    EXPECT_EQ(store_put(state, "s", "", "v").error().message(), "A storage key or store name must not be empty.");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data/db/k_s"));
    // A key too long to encode is an error on reading as well, not an absent value.
    EXPECT_FALSE(store_get(state, "s", std::string(199, 'k')));
}

TEST_F(Stores, ConcurrentPutsOfOneKeyLeaveOneWholeValue) {
    // The two values differ in both length and fill, so a mixture or a truncated write would equal
    // neither.
    const std::string first(256 * 1024, 'x');
    const std::string second(300 * 1024, 'y');
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] { EXPECT_TRUE(store_put(state, "s", "k", i % 2 ? first : second)); });
    for (std::thread& writer : writers)
        writer.join();
    const std::string value = *store_get(state, "s", "k").value();
    EXPECT_TRUE(value == first || value == second);
    // All eight writers must have renamed or removed their temporary files, leaving just the key's
    // own file.
    EXPECT_EQ(folder_entries(dir.path() / "data/db/k_s"), std::vector<std::string>{"k_k"});
}

// The id of a process that has ended, so no process holds it (short of its reuse).
pid_t ended_process() {
    // The child leaves by _exit, which skips the exit handlers and buffers it inherited from the
    // test process. The parent waits for it, because until it is reaped its id still belongs to a
    // zombie.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Stores, TheStartSweepsOnlyTheTemporaryFilesOfEndedProcesses) {
    ASSERT_TRUE(store_put(state, "s", "a", "1"));
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(::getpid());
    // A temporary name reads .tmp-, the target's name, a process id and a number. The first two
    // belong to an ended process and must go; the third belongs to this running one. The last
    // three do not fit the pattern (x is no id, the target's name is empty, the number is missing)
    // and are left alone.
    for (const std::string& name :
         {".tmp-k_a-" + ended + "-0", ".tmp-k_b-" + ended + "-17", ".tmp-k_a-" + running + "-3",
          std::string(".tmp-k_a-x-0"), std::string(".tmp--12-0"), std::string(".tmp-k_a-12")})
        dir.write("data/db/k_s/" + name, "half");
    dir.write("data/.tmp-settings.json-" + ended + "-4", "{");
    dir.write("data/db/k_t/.tmp-k_c-" + ended + "-1", "half");

    // Two files in store s, one beside the settings and one in store t: the sweep covers the data
    // folder and each store folder.
    EXPECT_EQ(sweep_temporary_files(state).value(), 4u);
    // Sorted at run time because the place of the name with this process's id depends on its
    // digits.
    std::vector<std::string> kept{".tmp--12-0", ".tmp-k_a-" + running + "-3", ".tmp-k_a-12", ".tmp-k_a-x-0", "k_a"};
    std::sort(kept.begin(), kept.end());  // as the folder lists them
    EXPECT_EQ(folder_entries(dir.path() / "data/db/k_s"), kept);
    EXPECT_EQ(folder_entries(dir.path() / "data"), std::vector<std::string>{"db"});
    EXPECT_EQ(folder_entries(dir.path() / "data/db/k_t"), std::vector<std::string>{});
    EXPECT_EQ(store_get(state, "s", "a").value(), std::optional<std::string>("1"));

    StorageState never{dir.path() / "none"};
    EXPECT_EQ(sweep_temporary_files(never).value(), 0u);  // no data folder yet
}

TEST_F(Stores, AStoreFolderTakenByAFileFailsAsItsCreation) {
    dir.write("data/db/k_s", "a file");
    const std::string folder = (dir.path() / "data/db/k_s").string();
    EXPECT_EQ(store_put(state, "s", "k", "v").error().message(), "creating " + folder + " failed: File exists");
    dir.write("data2/db", "a file");
    StorageState under_file{dir.path() / "data2"};
    // With a file in the place of db, the message still names the store folder being created; only
    // the system's reason after it is left open.
    EXPECT_EQ(store_put(under_file, "s", "k", "v")
                  .error()
                  .message()
                  .rfind("creating " + (dir.path() / "data2/db/k_s").string() + " failed: ", 0),
              0u);
}

// A state on the folder held open, as the running instance gives it.
StorageState held_state(const std::filesystem::path& folder) {
    // The folder has to exist before it can be opened. From then on the descriptor stands for the
    // directory itself, not for its path.
    std::filesystem::create_directories(folder);
    return StorageState(folder, ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The held folder moved away, or moved and its path given to a link or a folder of another
// instance: every write and read goes on in the folder it holds, and nothing reaches the path.
TEST(HeldDataFolder, WritesStayInTheFolderItHoldsWhereverItIsMoved) {
    namespace fs = std::filesystem;
    // replace runs after the folder has been renamed away and decides what, if anything, now
    // stands at the old path.
    const struct {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& other)> replace;
    } cases[] = {
        {"moved away", [](const fs::path&, const fs::path&) {}},
        {"a new folder in its place", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }},
        {"a link in its place",
         [](const fs::path& path, const fs::path& other) {
             fs::create_directory(other);
             fs::create_directory_symlink(other, path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path path = dir.path() / "data";
        dir.write("data/db/k_s/k_old", "1");
        StorageState state = held_state(path);
        // Written through the path while it still leads to the held folder; the sweep below must
        // find it after the move.
        dir.write("data/db/k_s/.tmp-k_a-" + std::to_string(ended_process()) + "-0", "half");
        // A rename leaves an open descriptor on the same directory, so state now works in moved.
        fs::rename(path, dir.path() / "moved");
        c.replace(path, dir.path() / "other");

        ASSERT_TRUE(store_put(state, "s", "new", "2"));
        ASSERT_TRUE(store_put(state, "t", "k", "3"));
        ASSERT_TRUE(store_delete(state, "s", "old"));
        ASSERT_TRUE(write_settings(state, {{"a", "1"}}));
        EXPECT_EQ(sweep_temporary_files(state).value(), 1u);
        EXPECT_EQ(store_get(state, "s", "new").value(), std::optional<std::string>("2"));
        // This variant puts the presence byte 1 in front of the value.
        EXPECT_EQ(store_get_answer(state, "t", "k").value(), (std::vector<std::uint8_t>{1, '3'}));
        EXPECT_EQ(store_list(state, "s").value(), std::vector<std::string>{"new"});
        // A second state, opened on the new place, shows that the settings are on disk in the
        // moved folder.
        StorageState reread = held_state(dir.path() / "moved");
        EXPECT_EQ(read_settings(reread).value(), (SettingsMap{{"a", "1"}}));

        EXPECT_EQ(folder_entries(dir.path() / "moved/db/k_s"), std::vector<std::string>{"k_new"});
        EXPECT_EQ(read_file(dir.path() / "moved/db/k_t/k_k"), "3");
        // In the link case a stray write to the path would land in other, so that is the folder to
        // look at. Where nothing took the path's place it must still be missing; otherwise it must
        // be empty.
        const fs::path at_path = fs::exists(dir.path() / "other") ? dir.path() / "other" : path;
        EXPECT_TRUE(!fs::exists(at_path) || fs::is_empty(at_path)) << at_path << " was written";
    }
}

// The held folder deleted: nothing can be written into it, and the path is not made again
// (another instance may own it by now). Each write fails with a sentence the user can act on.
TEST(HeldDataFolder, ADeletedFolderFailsWritesWithASentenceAndIsNotMadeAgain) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "data";
    StorageState state = held_state(path);
    ASSERT_TRUE(store_put(state, "s", "k", "1"));
    std::filesystem::remove_all(path);
    // One sentence for an existing store, a new store and the settings alike; it names the path
    // the state was given.
    const std::string sentence = "The profile folder " + path.string() +
                                 " was deleted while the app was running, so nothing more can be saved in it; use "
                                 "Save to keep your work in a file.";
    EXPECT_EQ(store_put(state, "s", "k", "2").error().message(), sentence);
    EXPECT_EQ(store_put(state, "new", "k", "2").error().message(), sentence);
    EXPECT_EQ(write_settings(state, {{"a", "1"}}).error().message(), sentence);
    // Deleting and reading treat the vanished folder like a key that is not there, so only writes
    // fail.
    EXPECT_TRUE(store_delete(state, "s", "k"));  // nothing there to delete
    EXPECT_EQ(store_get(state, "s", "k").value(), std::nullopt);
    EXPECT_EQ(store_list(state, "s").value(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AtomicWrite, WritesRelativeToAHeldFolder) {
    testing::TempDir dir;
    dir.write("held/sub/f", "old");
    const int folder = ::open((dir.path() / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::filesystem::rename(dir.path() / "held", dir.path() / "moved");
    // The file is found from the descriptor and the relative path. The /shown path is used for the
    // error text alone, as the failing call below shows, and so need not exist.
    ASSERT_TRUE(write_file_atomically_at(folder, "sub/f", "/shown/sub/f", "new"));
    EXPECT_EQ(read_file(dir.path() / "moved/sub/f"), "new");
    EXPECT_EQ(folder_entries(dir.path() / "moved/sub"), std::vector<std::string>{"f"});
    EXPECT_EQ(write_file_atomically_at(folder, "none/f", "/shown/none/f", "x").error().message(),
              "writing /shown/none/f failed: No such file or directory");
    ::close(folder);
}

TEST(AtomicWrite, ReplacesWholeAndAFailureKeepsTheOldFile) {
    testing::TempDir dir;
    const auto target = dir.write("f", "old");
    ASSERT_TRUE(write_file_atomically(target, "new"));
    EXPECT_EQ(read_file(target), "new");

    // A folder in the target's place: the rename fails, the temporary file goes.
    const auto occupied = dir.path() / "taken";
    dir.write("taken/inside", "x");
    // A file cannot be renamed over a directory, so this fails after the temporary file has been
    // made; the listing below shows that it was removed.
    const Result<void> failed = write_file_atomically(occupied, "bytes");
    EXPECT_EQ(failed.error().message().rfind("writing " + occupied.string() + " failed: ", 0), 0u)
        << failed.error().message();
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"f", "taken"}));

    // A missing parent folder is an error; the writer does not create it.
    const auto nowhere = dir.path() / "missing/f";
    EXPECT_EQ(write_file_atomically(nowhere, "x").error().message(),
              "writing " + nowhere.string() + " failed: No such file or directory");
    EXPECT_EQ(write_file_atomically("/", "x").error().message(), "/ has no folder");
    // std::filesystem counts .. as a file name, so the writer has to refuse it by itself.
    EXPECT_EQ(write_file_atomically(dir.path() / "..", "x").error().message(),
              (dir.path() / "..").string() + " has no file name");
}

}  // namespace
}  // namespace tesk::store
