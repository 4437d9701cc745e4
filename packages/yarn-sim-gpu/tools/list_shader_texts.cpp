// Build step: writes every module text the engine can assemble, for both memory tiers, as
// a JSON list of {label, text} (each text once) for translate-wgsl.mjs. The texts come from
// the engine's own assembly code, so the build translates exactly what the engine compiles.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "shaders/module_table.h"

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

struct Entry {
    std::string label;
    std::string text;
    std::vector<std::string> tiers;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: list-shader-texts OUTPUT.json\n";
        return 2;
    }
    std::vector<Entry> entries;
    for (auto tier : {tesk::sim::MemoryTier::default_tier, tesk::sim::MemoryTier::mid_tier}) {
        auto texts = tesk::sim::module_texts(tier);
        if (!texts.ok()) {
            std::cerr << "list-shader-texts: " << texts.error().message() << "\n";
            return 1;
        }
        for (auto& module : texts.value()) {
            Entry* same = nullptr;
            for (Entry& entry : entries) {
                if (entry.text == module.text)
                    same = &entry;
            }
            if (same == nullptr) {
                entries.push_back({module.label, std::move(module.text), {}});
                same = &entries.back();
            }
            same->tiers.emplace_back(tesk::sim::tier_text(tier));
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        // A text that only one tier assembles carries the tier in its label.
        const std::string label =
            entry.tiers.size() == 1 ? entry.label + " (" + entry.tiers[0] + ")" : entry.label;
        out << "  {\"label\": " << json_string(label) << ", \"text\": " << json_string(entry.text)
            << "}" << (i + 1 < entries.size() ? "," : "") << "\n";
    }
    out << "]\n";
    out.close();
    if (!out) {
        std::cerr << "list-shader-texts: could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
