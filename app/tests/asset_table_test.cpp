// The embedded asset table against the web client it was built from: every file is in it and
// decompresses to its bytes, the lookup finds exactly its keys, and the content hashes are
// those of the pages' inline scripts and style sheets.
#include "embedded_assets.h"
#include "inline_sources.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace tesk::app {
namespace {

namespace fs = std::filesystem;

const fs::path k_asset_webroot = TESK_WEBROOT;

// Keys start with a slash, and joining a path with an absolute one drops the left side; without
// substr(1), "/index.html" would be read from the file system's root.
std::string read_webroot_file(const std::string& key) {
    std::ifstream in(k_asset_webroot / key.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream decoded into exactly `size` bytes; a longer or broken stream fails.
std::optional<std::string> decompress_entry(const host::EmbeddedAssets::Entry& entry) {
    std::string out(entry.size, '\0');
    // In and out value: the room in `out` going in, the number of bytes written coming back.
    std::size_t decoded = out.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(entry.brotli.size(), reinterpret_cast<const std::uint8_t*>(entry.brotli.data()),
                                &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
    // A stream that holds fewer bytes than the entry claims still decodes with success, so the
    // count has to be compared as well.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
        return std::nullopt;
    return out;
}

TEST(AssetTable, HoldsEveryFileOfTheWebClient) {
    const host::EmbeddedAssets table = embedded_asset_table();
    std::set<std::string> files;
    // Builds keys the way the table spells them: a file assets/a.js below the root becomes
    // "/assets/a.js", with forward slashes on every platform. Directories are passed over, since
    // they have no entry.
    for (const auto& file : fs::recursive_directory_iterator(k_asset_webroot))
        if (file.is_regular_file())
            files.insert("/" + fs::relative(file.path(), k_asset_webroot).generic_string());

    std::set<std::string> keys;
    for (const host::EmbeddedAssets::Entry& entry : table.entries) {
        keys.insert(std::string(entry.key));
        const std::optional<std::string> bytes = decompress_entry(entry);
        ASSERT_TRUE(bytes) << entry.key << " is not a Brotli stream of " << entry.size << " bytes";
        EXPECT_EQ(*bytes, read_webroot_file(std::string(entry.key))) << entry.key;
    }
    // Equality of the sets checks both directions: a file missing from the table fails, and so
    // does a key with no file behind it.
    EXPECT_EQ(keys, files);
    EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    std::printf("asset table: %zu entries\n", table.entries.size());

    // An empty table and an empty web root would pass every check above, so one page that must
    // exist is looked up by name and its content checked.
    const host::EmbeddedAssets::Entry* start = table.find("/index.html");
    ASSERT_NE(start, nullptr);
    const std::string page = decompress_entry(*start).value();
    EXPECT_EQ(page, read_webroot_file("/index.html"));
    EXPECT_NE(page.find("<!doctype html>"), std::string::npos);
}

TEST(AssetTable, FindsEveryKeyAndRefusesOthers) {
    const host::EmbeddedAssets table = embedded_asset_table();
    ASSERT_NE(table.find, nullptr);
    for (const host::EmbeddedAssets::Entry& entry : table.entries) {
        // Comparing addresses, not keys, shows that the lookup lands on this very entry; two
        // entries with one key would fail here, as a single lookup cannot return both.
        EXPECT_EQ(table.find(entry.key), &entry) << entry.key;
        const std::string key(entry.key);
        // The hash maps any string to some slot, so the lookup has to compare the whole key it
        // finds there. For "/index.html" the near misses are "/index.htmlx", "index.html",
        // "/index.htm" and the key with a NUL byte added, which a comparison of C strings would
        // accept.
        for (const std::string& other : {key + "x", key.substr(1), key.substr(0, key.size() - 1), key + '\0'})
            EXPECT_EQ(table.find(other), nullptr) << other;
    }
    for (const char* other : {"", "/", "/INDEX.HTML", "/index.html/", "//index.html", "/tesk", "/assets/"})
        EXPECT_EQ(table.find(other), nullptr) << other;
}

// Gives the form a content security policy uses, single quotes included. The 32 digest bytes make
// 44 base64 characters, so each result is 8 + 44 + 1 = 53 characters long.
std::string sha256_source(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The length macro counts the terminating NUL, which the conversion to std::string below
    // relies on.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

TEST(AssetTable, HashesTheInlineScriptsAndStylesOfItsPages) {
    // sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so
    // anything from 0 up will do.
    ASSERT_GE(sodium_init(), 0);
    const host::EmbeddedAssets table = embedded_asset_table();
    // The start page is the one page of the client; its inline elements have plain start tags
    // here, which a pattern reads well enough to check the generator's own reader.
    const std::string page = read_webroot_file("/index.html");
    // Group 1 is the element's name, group 2 its attributes, group 3 its text. The attributes must
    // begin with white space, so a longer name such as "scripts" does not match. The text is
    // matched lazily and ends at the first closing tag of the same name; [\s\S] is used because a
    // dot stops at line ends.
    const std::regex element(R"(<(script|style)(\s[^>]*)?>([\s\S]*?)</\1)", std::regex::icase);
    std::set<std::string> expected;
    // A script with a src attribute has no inline text to hash and is left out; a style element
    // counts whatever its attributes.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), element); it != std::sregex_iterator(); ++it)
        if ((*it)[1] == "style" || (*it)[2].str().find("src=") == std::string::npos)
            expected.insert(sha256_source((*it)[3]));
    // Without this, a pattern that matched nothing would agree with a table that holds no hashes.
    ASSERT_FALSE(expected.empty());

    std::set<std::string> hashes;
    for (const std::string_view hash : table.csp_hashes) {
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
        hashes.insert(std::string(hash));
    }
    // As sets, two elements with the same text count once, and the order of the hashes does not
    // matter.
    EXPECT_EQ(hashes, expected);
}

TEST(AssetTable, ReadsInlineElementsAsABrowserDoes) {
    // The cases in order: both kinds of element, names in mixed case, a script with src beside a
    // quoted ">" that does not end its tag, an element inside a comment, longer names that only
    // begin alike, a script left open, whose text runs to the end of the input, and an open one
    // with src, which gives nothing.
    const struct {
        const char* html;
        std::vector<std::string_view> sources;
    } cases[] = {
        {"<script>a()</script><style>b{}</style>", {"a()", "b{}"}},
        {"<SCRIPT type=module>a()</Script>", {"a()"}},
        {R"(<script src="x.js"></script><script data-x="a>b">c</script>)", {"c"}},
        {"<!-- <script>no()</script> --><style media='x'>s</style>", {"s"}},
        {"<scripts>no</scripts><stylesheet>", {}},
        {"<script>open", {"open"}},
        {"<script type=\"text/plain\" src=x>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::inline_sources(c.html), c.sources) << c.html;
}

}  // namespace
}  // namespace tesk::app
