// The updater facility against real signatures from the minisign tool, real archives and a
// real HTTP server on loopback.
#include "host/context.h"
#include "host/http_client.h"
#include "host/install.h"
#include "host/minisign.h"
#include "host/updater.h"
#include "digest_thread.h"
#include "support/update_testing.h"

#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesk::host {
namespace {

using tesk::testing::LoopbackServer;
using tesk::testing::read_whole;
using tesk::testing::SigningKey;
using tesk::testing::TarWriter;
using tesk::testing::TempDir;
using ::testing::HasSubstr;

SemanticVersion v(const char* text) { return SemanticVersion::parse(text).value(); }

// A view, not a copy: the text must outlive the span. A temporary such as data + "x" lasts until
// the end of the full expression, long enough for a call made in it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Numeric parts compare as numbers, so beta.2 comes before beta.11 and +2 before +10. Build
// metadata, which the standard leaves out of precedence, counts here: 1.0.0 is below 1.0.0+2. The
// last entry has a major number too large for 32 bits.
TEST(VersionOrder, FollowsSemanticVersioningWithBuildMetadataLast) {
    const char* ascending[] = {"1.0.0-alpha",
                               "1.0.0-alpha.1",
                               "1.0.0-alpha.beta",
                               "1.0.0-beta",
                               "1.0.0-beta.2",
                               "1.0.0-beta.11",
                               "1.0.0-rc.1",
                               "1.0.0",
                               "1.0.0+2",
                               "1.0.0+10",
                               "1.0.0+b7",
                               "1.0.0+b7.1",
                               "1.0.16",
                               "1.2.0",
                               "2.0.0",
                               "18446744073709551.0.0"};
    // Comparing neighbours covers the 16 versions in 15 pairs. The second check makes sure
    // inequality agrees with the order, also where just the build metadata differs.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_NE(v(ascending[i]), v(ascending[i + 1]));
    }
    EXPECT_EQ(v("1.2.3+b7"), v("1.2.3+b7"));
    EXPECT_NE(v("1.2.3+b7"), v("1.2.3"));
}

// GoogleTest builds the fixture anew for each test, so no two tests share a key pair.
class Minisign : public ::testing::Test {
protected:
    SigningKey key;
    // Must stay below key: members are initialised in order of declaration, and this one reads the
    // key file.
    MinisignPublicKey public_key = parse_minisign_public_key(key.public_key()).value();
    // The explicit length of 15 keeps the NUL and the 0xff byte after the 13 letters and space, so
    // a verifier that treats the package as text would show.
    std::string data = std::string("package bytes\0\xff", 15);
};

TEST_F(Minisign, PrehashedAndLegacySignaturesHoldAndGiveTheTrustedComment) {
    for (bool legacy : {false, true}) {
        Result<std::string> comment =
            verify_minisign(bytes_of(data), key.sign(data, "version:1.0.17\tfile:x", legacy), public_key);
        ASSERT_TRUE(comment) << comment.error().message();
        EXPECT_EQ(comment.value(), "version:1.0.17\tfile:x");
        EXPECT_EQ(trusted_comment_field(comment.value(), "version"), "1.0.17");
        // A mere prefix of a field's name must not find the field.
        EXPECT_EQ(trusted_comment_field(comment.value(), "vers"), std::nullopt);
    }
}

TEST_F(Minisign, RefusesOtherDataOtherKeysAndAnEditedTrustedComment) {
    const std::string signature = key.sign(data, "version:1.0.17");
    EXPECT_THAT(verify_minisign(bytes_of(data + "x"), signature, public_key).error().message(),
                HasSubstr("does not match the package"));

    // The data is the same and the signature is sound, but from another key. The message has to
    // say so instead of blaming the package.
    SigningKey other;
    EXPECT_THAT(verify_minisign(bytes_of(data), other.sign(data), public_key).error().message(),
                HasSubstr("the key ids differ"));

    // Same signature line, a trusted comment rewritten to name another version.
    std::string file;
    // sodium_init() gives 0 the first time and 1 when the library is already set up; only a
    // negative value is a failure.
    ASSERT_EQ(sodium_init() >= 0, true);
    {
        // Decoded base64 is shorter than its text, so a buffer of the text's size is ample; length
        // then tells how much was filled.
        std::vector<unsigned char> decoded(signature.size());
        std::size_t length = 0;
        ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), signature.data(), signature.size(), nullptr,
                                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
                  0);
        file.assign(reinterpret_cast<const char*>(decoded.data()), length);
    }
    const std::size_t at = file.find("version:1.0.17");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 14 characters long, so no other byte of the signature file moves.
    file.replace(at, 14, "version:1.0.99");
    // The package's own signature still matches here. Only the second signature, which covers the
    // trusted comment, can expose the edit, hence the different message.
    EXPECT_THAT(verify_minisign(bytes_of(data), tesk::testing::base64(file), public_key).error().message(),
                HasSubstr("trusted comment is not signed"));
    EXPECT_FALSE(verify_minisign(bytes_of(data), "not base64!", public_key));
}

// Bytes that differ from place to place, so a block hashed twice or out of order shows.
std::string varied_bytes(std::size_t length) {
    std::string bytes(length, '\0');
    // A fixed seed gives the same bytes on every run. The arithmetic wraps at 32 bits, and the top
    // byte is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(DigestThread, GivesTheDigestOfTheWholeForAnyPiecesAcrossItsBlocks) {
    const std::string data = varied_bytes((std::size_t{9} << 20) + 123);  // more blocks than it keeps
    std::array<std::uint8_t, 64> expected{};
    ASSERT_GE(sodium_init(), 0);
    // Hashing everything in one call, without a key, gives the reference that every way of cutting
    // the data must reproduce.
    crypto_generichash(expected.data(), expected.size(), bytes_of(data).data(), data.size(), nullptr, 0);
    // Pieces of 1 MiB less one byte shift by a byte each time against a 1 MiB grid, while 3 MiB
    // pieces span several such steps in a single update.
    const std::size_t piece_sizes[] = {1, 4096, (std::size_t{1} << 20) - 1, std::size_t{1} << 20, std::size_t{3} << 20};
    for (std::size_t piece : piece_sizes) {
        DigestThread digest;
        // The last piece is usually short: with 4096 bytes, 2304 full pieces are followed by one
        // of 123.
        for (std::size_t at = 0; at < data.size(); at += piece)
            digest.update(bytes_of(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(digest.finish(), expected) << "pieces of " << piece;
    }
    // finish() without any update must still end, and give the digest of empty input.
    DigestThread empty;
    MinisignHasher nothing;
    EXPECT_EQ(empty.finish(), nothing.finish());
}

TEST(Download, AcceptsASignedPackageAndRefusesOneChangedInAnyByte) {
    SigningKey key;
    const std::string package = varied_bytes((std::size_t{6} << 20) + 5);
    LoopbackServer server;
    std::string changed = package;
    // Flipping one bit of the last byte keeps the length, so the size cannot give the change away.
    // The byte lies in the 5-byte tail after the full 6 MiB, which a hasher that drops its
    // remainder would miss.
    changed[changed.size() - 1] ^= 1;
    server.answer("/package.tar", {200, package, "application/octet-stream"});
    server.answer("/changed.tar", {200, changed, "application/octet-stream"});
    UpdaterSettings settings;
    settings.feed_url = server.url("/latest.json");
    settings.public_key = key.public_key();
    // The test server speaks plain http, which this policy admits for loopback addresses.
    settings.policy = UrlPolicy::https_or_loopback_http;
    const Updater updater = Updater::build(settings, [](const auto&, const auto&) { return true; }).value();
    for (bool legacy : {false, true}) {
        Release release;
        release.version = "2.0.0";
        // This signature of the unchanged package serves both downloads of a round; only the
        // address differs between them.
        release.signature = key.sign(package, "version:2.0.0", legacy);
        release.url = server.url("/package.tar");
        Result<std::string> downloaded = updater.download(release, {});
        ASSERT_TRUE(downloaded) << downloaded.error().message();
        // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 6 MiB.
        EXPECT_TRUE(downloaded.value() == package) << "legacy " << legacy;
        release.url = server.url("/changed.tar");
        EXPECT_THAT(updater.download(release, {}).error().message(), HasSubstr("does not match the package"))
            << "legacy " << legacy;
    }
}

TEST(Extraction, WritesFilesFoldersAndInsideLinksWithTheirModes) {
    TempDir dir;
    // 131 characters, more than the 100 of a header's name field, so the name has to come from the
    // long-name entry.
    const std::string long_name = "webroot/" + std::string(120, 'n') + ".js";
    // No entry creates share or share/tesk, so the extractor has to make them for the readme. Link
    // targets count from the link's own folder: "../../webroot/index.html" in share/tesk climbs
    // exactly to the top and stays inside.
    const std::string archive = TarWriter()
                                    .folder("./")
                                    .file("./tesk", "#!/bin/sh\n", 0755)
                                    .folder("webroot")
                                    .file("webroot/index.html", "<p>new</p>")
                                    .file("share/tesk/readme", "deep", 04755)
                                    .link("share/current", "tesk/readme")
                                    .link("share/tesk/up", "../../webroot/index.html")
                                    .long_name(long_name, "long")
                                    .finish();
    ASSERT_TRUE(extract_tar(archive, dir.path()));
    EXPECT_EQ(read_whole(dir.path() / "webroot/index.html"), "<p>new</p>");
    EXPECT_EQ(read_whole(dir.path() / "share/current"), "deep");
    EXPECT_EQ(read_whole(dir.path() / "share/tesk/up"), "<p>new</p>");
    EXPECT_EQ(read_whole(dir.path() / long_name), "long");
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "tesk").c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits in the comparison, so a stray one would fail it.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir.path() / "share/tesk/readme").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // no set-id bit from a package
}

TEST(Extraction, RefusesEntriesThatReachOutside) {
    // From share, "../../x" climbs one level above the top; "b/../../../x" does the same after
    // first going down into b. The link to "real" stays inside, but a later entry may not be
    // written through it. The last archive keeps the 512-byte header and only 512 of the 1000 data
    // bytes it declares.
    const struct {
        const char* what;
        std::string archive;
        const char* error;
    } cases[] = {
        {"absolute name", TarWriter().file("/tmp/tesk-escape", "x").finish(), "outside its folder"},
        {"dot-dot name", TarWriter().file("webroot/../../escape", "x").finish(), "outside its folder"},
        {"absolute link", TarWriter().link("etc", "/etc").finish(), "points outside"},
        {"climbing link", TarWriter().link("share/up", "../../x").finish(), "points outside"},
        {"climb after a name", TarWriter().link("share/a", "b/../../../x").finish(), "points outside"},
        {"write through a link", TarWriter().folder("real").link("share", "real").file("share/f", "x").finish(),
         "not a folder"},
        {"hard link", TarWriter().file("a", "x").hard_link("b", "a").finish(), "neither a file"},
        {"file twice", TarWriter().file("a", "x").file("a", "y").finish(), "creating a"},
        {"cut short", TarWriter().file("a", std::string(1000, 'x')).finish().substr(0, 1024), "cut short"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Joining with "" leaves a separator at the end of the path, a form of the folder's name
        // that the checks must also cope with.
        Result<void> extracted = extract_tar(c.archive, dir.path() / "");
        ASSERT_FALSE(extracted) << c.what;
        EXPECT_THAT(extracted.error().message(), HasSubstr(c.error)) << c.what;
        // The place where "webroot/../../escape" would land: one step above the extraction folder.
        EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape")) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/tesk-escape"));
}

TEST(Install, SwapsTheFolderAndRefusesAFolderItCannotReplace) {
    TempDir root;
    // The application gets a parent folder to itself, so counting the parent's entries reveals
    // anything an install leaves beside it.
    const auto app = root.path() / "app";
    std::filesystem::create_directories(app / "webroot");
    std::ofstream(app / "tesk") << "old";
    std::ofstream(app / "webroot/old.html") << "old";
    // The package brings the marker along, so the folder it puts in place can be updated again.
    // The last install below depends on that to get past the marker check.
    const std::string package = TarWriter()
                                    .file(std::string(k_app_folder_marker), "")
                                    .file("tesk", "new", 0755)
                                    .file("webroot/index.html", "new")
                                    .finish();

    // Without the marker this is a development build's folder: nothing is written in or beside it.
    EXPECT_THAT(install_package(package, app, "tesk").error().message(),
                HasSubstr("refusing to install into " + app.string() + ": it is not an installed application folder"));
    EXPECT_EQ(read_whole(app / "tesk"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
    // The link leads to a folder that exists, so a check that follows links would take it for a
    // marker.
    std::filesystem::create_directory_symlink("webroot", app / k_app_folder_marker);  // a link is no marker
    EXPECT_FALSE(install_package(package, app, "tesk"));
    std::filesystem::remove(app / k_app_folder_marker);
    std::ofstream(app / k_app_folder_marker) << "";

    // A package without the named program must be refused while the old folder is still in place,
    // as the next check confirms.
    EXPECT_THAT(install_package(TarWriter().file("other", "x", 0755).finish(), app, "tesk").error().message(),
                HasSubstr("holds no program tesk"));
    EXPECT_EQ(read_whole(app / "tesk"), "old");

    ASSERT_TRUE(install_package(package, app, "tesk"));
    EXPECT_EQ(read_whole(app / "tesk"), "new");
    EXPECT_EQ(read_whole(app / "webroot/index.html"), "new");
    // The folder is replaced as a whole, not merged, so files missing from the new package
    // disappear.
    EXPECT_FALSE(std::filesystem::exists(app / "webroot/old.html"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);  // nothing left beside it

    // A system-wide install: the folder above cannot be written (root writes anywhere but /sys).
    const bool root_user = ::geteuid() == 0;
    if (!root_user)
        ::chmod(root.path().c_str(), 0555);
    // The mode is restored right after the call and before any assertion, because a failing
    // ASSERT_FALSE leaves the test at once and the folder could then not be emptied.
    Result<void> refused = install_package(package, root_user ? "/sys/tesk-app" : app, "tesk");
    ::chmod(root.path().c_str(), 0755);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), HasSubstr(root_user ? "not an installed application folder" : "creating "));
    EXPECT_EQ(read_whole(app / "tesk"), "new");
}

TEST(Relaunch, StartsTheProgramWithItsArgumentsAndNoShell) {
    TempDir dir;
    const auto out = dir.path() / "out";
    // After the script, "sh" becomes $0, the odd text $1 and the output path $2. Were the
    // arguments joined into a shell command, the space, semicolon and $(x) would be interpreted
    // and not arrive as written.
    ASSERT_TRUE(spawn_program("/bin/sh", {"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b;$(x)", out.string()}));
    // The program runs on its own, so its output is polled for about two seconds at most; a file
    // not yet there reads as empty.
    for (int i = 0; i < 200 && read_whole(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_whole(out), "a b;$(x)");
    // The caller itself learns that the program could not be started.
    EXPECT_THAT(spawn_program(dir.path() / "missing", {"missing"}).error().message(), HasSubstr("starting "));
}

TEST(HttpClient, HoldsAddressesToHttpsAndBodiesToTheirCap) {
    LoopbackServer server;
    // The same 5000 bytes with and without a stated length: in the second case the client can only
    // find the excess by counting what arrives.
    server.answer("/big", {200, std::string(5000, 'x'), "application/octet-stream", true});
    server.answer("/big-chunked", {200, std::string(5000, 'x'), "application/octet-stream", false});
    HttpRequest request;
    request.url = server.url("/big");
    // Without a chosen policy, even loopback is refused over plain http.
    EXPECT_THAT(http_request(request).error().message(), HasSubstr("only https"));
    request.policy = UrlPolicy::https_or_loopback_http;
    EXPECT_EQ(http_request(request).value().body.size(), 5000u);
    // One byte below the size of the body, so a limit that is off by one shows.
    request.max_body = 4999;
    for (const char* path : {"/big", "/big-chunked"}) {
        request.url = server.url(path);
        EXPECT_THAT(http_request(request).error().message(), HasSubstr("more than 4999 bytes")) << path;
    }
    // Set before the request starts, and the cap is raised again below so that it cannot be what
    // ends the transfer. The request holds only a pointer, so the flag must outlive it.
    const std::atomic<bool> cancelled{true};  // the application is closing
    request.cancelled = &cancelled;
    request.max_body = 1u << 20;
    EXPECT_EQ(http_request(request).error().message(), "the transfer was cancelled");

    // The loopback exception does not extend to the name localhost, unlike the numeric address
    // used above.
    EXPECT_FALSE(url_allowed("http://localhost:80/x", UrlPolicy::https_or_loopback_http));
    EXPECT_FALSE(url_allowed("file:///dev/zero", UrlPolicy::https_or_loopback_http));
    EXPECT_EQ(status_line(404), "404 Not Found");
    // A code without a known phrase still gives a full line.
    EXPECT_EQ(status_line(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace tesk::host
