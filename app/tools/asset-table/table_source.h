// Writes the generated asset table: the Brotli streams as one binary file, and the C++ source
// that assembles that file into the program and defines the entries, the perfect-hash lookup
// and the content hashes (declared in app/src/embedded_assets.h). The streams go in through the
// assembler's .incbin rather than tesk_embed_file: as a C++ array, the 4 MB of the table take
// about 8 s to write out and 11 s to compile, where .incbin takes no measurable time.
#pragma once

#include "perfect_hash_layout.h"
#include "tesk/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tesk::app::tools {

struct CompressedAsset {
    std::string key;  // "/tesk/index.js"
    std::size_t size = 0;
    std::string brotli;
};

struct AssetTableFiles {
    std::filesystem::path streams;  // the concatenated Brotli streams
    std::filesystem::path source;   // the C++ source; names `streams` by its absolute path
};

// `assets` sorted by key; `layout` places them. Each file is written beside itself and renamed
// into place, so a failed run leaves the previous table whole.
Result<void> write_asset_table(const AssetTableFiles& files, const std::vector<CompressedAsset>& assets,
                               const PerfectHashLayout& layout, const std::vector<std::string>& csp_hashes);

}  // namespace tesk::app::tools
