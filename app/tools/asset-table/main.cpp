// tesk-asset-table WEBROOT OUT_DIR QUALITY: builds the embedded asset table from the built web
// client. Every regular file under WEBROOT becomes an entry keyed by its path from WEBROOT
// ("/index.html"), its bytes compressed as a raw Brotli stream at QUALITY (0-11); the inline
// scripts and style sheets of its pages give the content hashes. Writes
// OUT_DIR/asset_table.bin and OUT_DIR/asset_table.cpp (see table_source.h) and prints one line
// of figures. Run by the build (app/CMakeLists.txt) after the web build.
#include "inline_sources.h"
#include "perfect_hash_layout.h"
#include "table_source.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

namespace tesk::app::tools {
namespace {

namespace fs = std::filesystem;

// The build already runs other jobs beside this one; a few threads keep the best quality quick.
constexpr unsigned k_max_threads = 4;

struct SourceFile {
    std::string key;
    fs::path path;
};

// The check for index.html comes first, so a web client that was not built gets a message saying
// how to build it.
Result<std::vector<SourceFile>> list_files(const fs::path& webroot) {
    if (!fs::is_regular_file(webroot / "index.html"))
        return Error(ErrorKind::not_found, "the web client is not built: " + (webroot / "index.html").string() +
                                               " is missing (node scripts/build-web.mjs builds it)");
    std::vector<SourceFile> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(webroot, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        // The generic form uses forward slashes on every platform: WEBROOT/assets/app.js gets the
        // key /assets/app.js.
        files.push_back({"/" + fs::relative(it->path(), webroot).generic_string(), it->path()});
    }
    // An iteration error ends the loop early, so it is looked at here; otherwise a listing cut
    // short would pass for the whole client.
    if (error)
        return Error(ErrorKind::io, "cannot list " + webroot.string() + ": " + error.message());
    // Directory order is unspecified. Sorting gives the same tree the same order of entries on
    // every run, and also settles which failure compress_all reports.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file is a valid answer, so failure is read from the stream and not from the lack of
    // bytes.
    if (in.bad() || !in.is_open())
        return Error(ErrorKind::io, "cannot read " + path.string());
    return bytes;
}

Result<std::string> compress(const std::string& bytes, int quality, const std::string& key) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // size goes in as the room in the buffer and comes back as the length written, which the
    // resize below cuts to.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return Error(ErrorKind::internal, "Brotli could not compress " + key);
    out.resize(size);
    return out;
}

// "'sha256-" + base64 + "'", the form a content-security policy names a source by.
std::string hash_source(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The length macro counts the closing null: 32 digest bytes make 44 characters of base64, so
    // the array holds 45, and the std::string below ends at that null.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// Looks at the text after the last dot, in lower case: /Index.HTML is a page. A dot in a folder
// name does no harm, as /v1.html/readme gives html/readme, which matches neither ending.
bool is_page(std::string_view key) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(key.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "html" || extension == "htm";
}

// Reads and compresses every file, a few at a time; the first failure is the answer.
Result<std::vector<CompressedAsset>> compress_all(const std::vector<SourceFile>& files, int quality,
                                                  std::set<std::string>& csp_hashes) {
    // These vectors get their full size before any thread starts and are not resized after. Each
    // worker writes only the slots of the indexes it has taken, so no lock is needed.
    std::vector<CompressedAsset> assets(files.size());
    std::vector<std::optional<Error>> errors(files.size());
    std::vector<std::string> pages(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter hands each index to one worker. A worker that draws an index past the
        // end stops; with 10 files and 4 workers the counter ends at 14.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            Result<std::string> bytes = read_file(files[i].path);
            if (!bytes) {
                // A failure is kept in its slot and the work goes on, so the error answered is the
                // first in key order, not the one that happened to come first in time.
                errors[i] = bytes.error();
                continue;
            }
            Result<std::string> brotli = compress(bytes.value(), quality, files[i].key);
            if (!brotli) {
                errors[i] = brotli.error();
                continue;
            }
            // The size must be taken before the page's bytes are moved away below.
            assets[i] = CompressedAsset{files[i].key, bytes.value().size(), std::move(brotli).value()};
            if (is_page(files[i].key))
                pages[i] = std::move(bytes).value();
        }
    };
    // hardware_concurrency may answer 0 when it does not know, which the clamp turns into 1; 2
    // stays 2, and 16 becomes 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, k_max_threads);
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread is a worker too.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // The results may be read only after every join; a thread destroyed while still joinable would
    // also end the program.
    for (std::thread& thread : pool)
        thread.join();
    // Only this loop touches csp_hashes, on the calling thread. Files that are not pages left an
    // empty string, which yields no sources.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (errors[i])
            return *errors[i];
        for (const std::string_view source : inline_sources(pages[i]))
            csp_hashes.insert(hash_source(source));
    }
    return assets;
}

Result<int> parse_quality(std::string_view text) {
    int quality = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), quality);
    // The whole text must be the number: 9x stops before the end, and an empty text is an error of
    // its own. 12 and -1 parse but fall outside the range.
    if (error != std::errc() || end != text.data() + text.size() || quality < BROTLI_MIN_QUALITY ||
        quality > BROTLI_MAX_QUALITY)
        return Error(ErrorKind::invalid_input, "the Brotli quality must be 0 to 11, not " + std::string(text));
    return quality;
}

Result<void> run(const fs::path& webroot, const fs::path& out_dir, std::string_view quality_text) {
    // Must come before any hashing. sodium_init answers 1 when the library is already set up, so
    // only a negative value is a failure.
    if (sodium_init() < 0)
        return Error(ErrorKind::unavailable, "libsodium could not start");
    TESK_TRY_ASSIGN(const int quality, parse_quality(quality_text));
    TESK_TRY_ASSIGN(const std::vector<SourceFile> files, list_files(webroot));
    std::set<std::string> csp_hashes;
    TESK_TRY_ASSIGN(const std::vector<CompressedAsset> assets, compress_all(files, quality, csp_hashes));
    // Built in the order of the assets, so keys[i] belongs to assets[i].
    std::vector<std::string> keys;
    for (const CompressedAsset& asset : assets)
        keys.push_back(asset.key);
    TESK_TRY_ASSIGN(const PerfectHashLayout layout, layout_perfect_hash(keys));
    std::error_code error;
    // A folder that already exists is not an error. It is made only after the inputs have been
    // read and laid out, so a failure before this point leaves OUT_DIR untouched.
    fs::create_directories(out_dir, error);
    if (error)
        return Error(ErrorKind::io, "cannot create " + out_dir.string() + ": " + error.message());
    const fs::path absolute_out = fs::absolute(out_dir);
    // The set has dropped duplicates and sorted the hashes: a script repeated on two pages is
    // listed once, and the order does not depend on the pages.
    TESK_TRY(write_asset_table({absolute_out / "asset_table.bin", absolute_out / "asset_table.cpp"}, assets, layout,
                               std::vector<std::string>(csp_hashes.begin(), csp_hashes.end())));
    std::size_t raw = 0;
    std::size_t compressed = 0;
    for (const CompressedAsset& asset : assets) {
        raw += asset.size;
        compressed += asset.brotli.size();
    }
    std::printf("asset table: %zu entries, %zu bytes as %zu of Brotli (quality %d), %zu content hashes\n",
                assets.size(), raw, compressed, quality, csp_hashes.size());
    return ok();
}

}  // namespace
}  // namespace tesk::app::tools

int main(int argc, char** argv) {
    // The program's name and three arguments make 4. Wrong usage exits with 2 and a failed run
    // with 1, so the caller can tell them apart.
    if (argc != 4) {
        std::fprintf(stderr, "usage: tesk-asset-table WEBROOT OUT_DIR QUALITY\n");
        return 2;
    }
    const tesk::Result<void> done = tesk::app::tools::run(argv[1], argv[2], argv[3]);
    if (!done) {
        std::fprintf(stderr, "tesk-asset-table: %s\n", done.error().message().c_str());
        return 1;
    }
    return 0;
}
