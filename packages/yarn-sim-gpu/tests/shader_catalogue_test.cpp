// Holds the engine's assembled module texts and the build step's translations to each
// other: every text the engine can compile has SPIR-V, and nothing stale is embedded.
#include <gtest/gtest.h>

#include <set>

#include "gpu/shader_catalogue.h"
#include "shaders/module_table.h"

namespace tesk::gpu {
namespace {

// The lookups run both ways and the sizes must agree, so each engine text pairs with one entry and
// a repeated entry fails.
TEST(ShaderCatalogue, HoldsExactlyTheEngineTextsOfBothTiers) {
    const ShaderCatalogue catalogue = engine_shader_catalogue();
    std::set<std::string> engine_texts;
    for (auto tier : {sim::MemoryTier::default_tier, sim::MemoryTier::mid_tier}) {
        const auto texts = sim::module_texts(tier);
        ASSERT_TRUE(texts.ok());
        for (const auto& module : texts.value()) {
            // A text that is the same in both tiers comes up twice; the set keeps one copy, or the
            // size check below would count it double.
            engine_texts.insert(module.text);
            const SpirvShader* shader = catalogue.find(module.text);
            ASSERT_NE(shader, nullptr) << module.label << " (" << sim::tier_text(tier) << ") was not translated";
            EXPECT_EQ(shader->wgsl, module.text);
        }
    }
    EXPECT_EQ(catalogue.entries().size(), engine_texts.size());
    for (const SpirvShader& shader : catalogue.entries())
        EXPECT_TRUE(engine_texts.count(std::string(shader.wgsl))) << shader.label << " is not an engine text";
}

TEST(ShaderCatalogue, EntriesAreSortedSpirv) {
    const auto entries = engine_shader_catalogue().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A SPIR-V header is five words long and opens with the magic number checked next;
        // stopping here keeps that read inside the array.
        ASSERT_GE(entries[i].words.size(), 5u);
        EXPECT_EQ(entries[i].words[0], 0x07230203u) << entries[i].label;
        if (i > 0) {
            // Strictly less, so two entries with the same text fail as well as two out of order.
            EXPECT_LT(entries[i - 1].wgsl, entries[i].wgsl);
        }
    }
    EXPECT_EQ(engine_shader_catalogue().find("fn main() {}"), nullptr);
}

}  // namespace
}  // namespace tesk::gpu
