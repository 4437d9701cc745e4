// Writes the relax-net fuzzer's seed corpus into the folder given: valid nets of a few
// shapes and some that fail in the reader's different places.
#include <fstream>
#include <iostream>
#include <string>

#include "relax_net_writer.h"

namespace {

// The folder must exist, since opening a file doesn't create it. A failed open leaves the stream
// in a failed state, so the write does nothing and the result is false.
bool write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& blob) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesk::relax::testing;
    if (argc != 2) {
        std::cerr << "usage: relax_net_seeds FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = write(folder, "one_node", write_relax_net(one_node_net()));
    // Once a write fails, the && skips the remaining ones; seeds already written stay in the
    // folder.
    ok = ok && write(folder, "cloth_3x3", write_relax_net(cloth_net(3, 3)));
    ok = ok && write(folder, "cloth_5x7", write_relax_net(cloth_net(5, 7)));
    auto lying = write_relax_net(cloth_net(3, 3));
    // Only the spring count is overwritten, so the blob announces far more springs than it has
    // bytes for.
    patch_u32(lying, k_offset_springs, 0x7FFFFFFF);
    ok = ok && write(folder, "lying_count", lying);
    auto version = write_relax_net(one_node_net());
    // The rest stays a valid one-node net, so the version alone sets this seed apart.
    patch_u32(version, k_offset_version, 2);
    ok = ok && write(folder, "version_2", version);
    if (!ok) {
        std::cerr << "relax_net_seeds: could not write the seeds into " << folder << "\n";
        return 1;
    }
    return 0;
}
