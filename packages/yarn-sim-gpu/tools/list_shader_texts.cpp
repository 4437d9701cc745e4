// Build step: writes every module text the engine can assemble, for both memory tiers, as
// a JSON list of {label, text} (each text once) for translate-wgsl.mjs. The texts come from
// the engine's own assembly code, so the build translates exactly what the engine compiles.
//
// It also holds the stored texts (every .wgsl file of src/shaders) against the modules: a
// file that no module text draws on fails the build, so a shader added to the folder cannot
// be left out of the module table unnoticed.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "shaders/module_table.h"
#include "shaders/stored_texts.h"

#include <nlohmann/json.hpp>

namespace {

struct Entry {
    std::string label;
    std::string text;
    std::vector<std::string> tiers;
};

bool drawn_on(const tesk::EmbeddedText& stored, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (tesk::sim::contains_stored_text(entry.text, stored.text))
            return true;
    }
    return false;
}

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
    for (const tesk::EmbeddedText& stored : tesk::sim::wgsl::stored_texts()) {
        if (!drawn_on(stored, entries)) {
            std::cerr
                << "list-shader-texts: src/shaders/" << stored.name
                << ".wgsl is part of no module text; give it a module in src/shaders/module_table.cpp or remove it\n";
            return 1;
        }
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& entry : entries) {
        // A text that only one tier assembles carries the tier in its label.
        const std::string label = entry.tiers.size() == 1 ? entry.label + " (" + entry.tiers[0] + ")" : entry.label;
        list.push_back({{"label", label}, {"text", entry.text}});
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << list.dump(2) << "\n";
    out.close();
    if (!out) {
        std::cerr << "list-shader-texts: could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
