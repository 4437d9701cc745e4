/*
 * Checks how a request path becomes an answer with a status, a content type and an open file. Each
 * folder test fills a temporary folder, resolves it into a ServedFolder, passes that to serve_file
 * and reads the body through the descriptor in the answer. Unknown paths land on the index page,
 * paths that leave the folder are refused, and a folder resolved once keeps answering with the
 * files it had then. The last test checks the table of content types on its own.
 */
#include "server/content_types.h"
#include "server/serve_file.h"

#include "tesk/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tesk::server {
namespace {

// Reads through the answer's descriptor and not by name, so it shows what would be served even
// after the folder has been replaced. An answer without a file gives an empty text.
std::string body_of(const FileAnswer& answer) {
    if (!answer.file.is_open())
        return {};
    std::string bytes(answer.file.size(), '\0');
    // pread takes its own offset and leaves the descriptor's position alone.
    const ssize_t got = ::pread(answer.file.fd(), bytes.data(), bytes.size(), 0);
    // A failed read gives an empty body, a short one only the bytes that came.
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

class ServeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("index.html", "<p>index</p>");
        dir.write("tesk/main.js", "main();");
        dir.write("tesk/engine.WASM", "\0asm");
        dir.write("README", "read me");
        // The leading dot starts the name and no extension, so this file gets the fallback type,
        // as README does.
        dir.write(".hidden", "hidden");
        // An existing folder with nothing in it: asking for it must give the page and not an error
        // or a listing.
        std::filesystem::create_directories(dir.path() / "folder");
    }
    testing::TempDir dir;
};

TEST_F(ServeFileTest, ServesFilesWithTheTypeOfTheirExtension) {
    struct Case {
        const char* path;
        int status;
        const char* body;
        const char* type;
    };
    const Case cases[] = {
        {"index.html", 200, "<p>index</p>", "text/html"},
        {"tesk/main.js", 200, "main();", "text/javascript"},
        {"tesk/engine.WASM", 200, "\0asm", "application/wasm"},  // lookup ignores case
        {"README", 200, "read me", "application/octet-stream"},
        {".hidden", 200, "hidden", "application/octet-stream"},
        {"//index.html", 200, "<p>index</p>", "text/html"},       // every leading slash goes
        {"does-not-exist.js", 200, "<p>index</p>", "text/html"},  // the client's own routes land on the page
        {"folder", 200, "<p>index</p>", "text/html"},
        {"", 200, "<p>index</p>", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A body equal to the index with status 200 is the fallback at work; it also brings the
        // index's type, whatever extension was asked for.
        const FileAnswer answer = serve_file(ServedFolder::resolve(dir.path()), c.path);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(body_of(answer), c.body);
        EXPECT_EQ(answer.content_type, c.type);
    }
}

TEST_F(ServeFileTest, RefusesPathsOutsideTheFolder) {
    // Put beside the served folder, so a path that climbs out would find a real file and not
    // merely miss.
    dir.write("../secret.txt", "secret");
    // Backslashes and drive letters are refused here too, although neither separates path
    // components on this system.
    for (const char* path : {"a/../../secret.txt", "..", "../secret.txt", "a\\..\\..\\secret.txt", "C:/secret.txt",
                             "c:secret.txt", "\\secret.txt", "/\\secret.txt"}) {
        SCOPED_TRACE(path);
        const FileAnswer answer = serve_file(ServedFolder::resolve(dir.path()), path);
        EXPECT_EQ(answer.status, 403);
        EXPECT_FALSE(answer.file.is_open());
        EXPECT_TRUE(answer.content_type.empty());
    }
    // Through links: a relative one that climbs out, and an absolute one.
    std::filesystem::create_directory_symlink("..", dir.path() / "up");
    // The link's own name lies inside the folder, so looking at the request text is not enough:
    // the refusal has to come from where the link leads.
    std::filesystem::create_directory_symlink(dir.path().parent_path(), dir.path() / "parent");
    for (const char* path : {"up/secret.txt", "parent/secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(serve_file(ServedFolder::resolve(dir.path()), path).status, 403);
    }
    // Dots that are not a whole ".." component are ordinary names.
    EXPECT_TRUE(is_contained_path("a/..b/c..d/.../x"));
}

TEST_F(ServeFileTest, WithoutAnIndexMissingFilesAre404) {
    // Removed before the folder is resolved, so there is no page left to fall back to and a miss
    // is a plain 404.
    std::filesystem::remove(dir.path() / "index.html");
    for (const char* path : {"index.html", "missing.js"}) {
        const FileAnswer answer = serve_file(ServedFolder::resolve(dir.path()), path);
        EXPECT_EQ(answer.status, 404);
        EXPECT_FALSE(answer.file.is_open());
    }
}

// A rebuild removes the folder and writes another: the files there at the start are still
// answered as they were (the running page's build), a file only the new folder has is found
// there, and a file the new build dropped is not found in it.
TEST_F(ServeFileTest, TheStartsFilesOutliveTheFolderReplacedUnderThem) {
    // Resolved once, before the removal, and used for all the rows below; resolving again would
    // pick up the new build.
    const ServedFolder folder = ServedFolder::resolve(dir.path());
    std::filesystem::remove_all(dir.path());
    dir.write("index.html", "<p>next</p>");
    dir.write("tesk/main.js", "next();");
    dir.write("added.json", "{}");
    struct Case {
        const char* path;
        const char* body;
    };
    // The odd spellings of tesk/main.js must reach the start's file as well, or one script could
    // come from two builds.
    const Case cases[] = {
        {"tesk/main.js", "main();"}, {"tesk/./main.js", "main();"}, {"tesk//main.js", "main();"},
        {"added.json", "{}"},        {"gone.js", "<p>index</p>"},  // the page's routes land on the start's page
    };
    for (const auto& c : cases) {
        const FileAnswer answer = serve_file(folder, c.path);
        // A dropped file gives the start's "<p>index</p>" and not the new folder's "<p>next</p>".
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(body_of(answer), c.body) << c.path;
    }
}

// Extensions are given without their dot and matched in either case.
TEST(ContentTypes, KnowsTheClientsTypesAndFallsBackToOctetStream) {
    // The last three rows are an unknown extension, none at all, and a byte outside ASCII; each
    // must end at the fallback.
    const std::pair<const char*, const char*> cases[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "application/javascript"},
        {"css", "text/css"},
        {"wasm", "application/wasm"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"txt", "text/plain"},
        {"map", "text/plain"},
        {"ttf", "font/ttf"},
        {"otf", "application/font-sfnt"},
        {"woff2", "font/woff2"},
        {"woff", "application/font-woff"},
        {"JPG", "image/jpeg"},
        {"pdf", "application/pdf"},
        {"no-such-extension", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"\xff", "application/octet-stream"},
    };
    for (const auto& [extension, type] : cases)
        EXPECT_EQ(content_type_for_extension(extension), type) << extension;
}

}  // namespace
}  // namespace tesk::server
