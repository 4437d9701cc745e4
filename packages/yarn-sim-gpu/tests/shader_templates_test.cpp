/*
 * Checks how shader texts are built from pieces, first in isolation and then as whole modules. The
 * early tests fix the numbers of each memory tier, the filling of placeholders and the joining of
 * preludes to a body. The module table tests then use those same helpers to build the expected
 * text of a module, so a failure in an early test should be settled before a later one is read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shaders/module_table.h"
#include "shaders/shader_templates.h"
#include "shaders/stored_texts.h"

namespace tesk::sim {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first number is the width of the segment id and the second its mask: 2^19 - 1 = 524287, 2^20
// - 1 = 1048575. The fourth is the width of the distance, whose largest value is 2^12 - 1 = 4095
// or 2^11 - 1 = 2047. Both splits add up to 31 bits (19 + 12, 20 + 11), which leaves the top bit
// of a 32-bit word free; a tier that widens one field has to narrow the other.
TEST(ShaderTemplates, TierValues) {
    EXPECT_EQ(shader_template_values(MemoryTier::default_tier), (ShaderTemplateValues{19, 524287, 19, 12, 4095, 4095}));
    EXPECT_EQ(shader_template_values(MemoryTier::mid_tier), (ShaderTemplateValues{20, 1048575, 20, 11, 2047, 2047}));
}

TEST(ShaderTemplates, FillPlaceholder) {
    EXPECT_EQ(fill_placeholder("a {{K}} b {{K}} c{{K}}", "{{K}}", 42), "a 42 b 42 c42");
    EXPECT_EQ(fill_placeholder("x = {{K}};", "{{K}}", 0), "x = 0;");
    EXPECT_EQ(fill_placeholder("no key here", "{{K}}", 7), "no key here");
    // The key matches from the second brace on, so one brace is left on each side. The number is
    // the largest 32-bit unsigned value and must not come out negative.
    EXPECT_EQ(fill_placeholder("{{{K}}}", "{{K}}", 4294967295u), "{4294967295}");
    EXPECT_EQ(fill_placeholder("{{K}}{{K}}", "{{K}}", 1), "11");
}

// Pieces go in unchanged: the line feed that ends the second piece stays and the added one follows
// it, which gives the blank line before C. One piece gets two line feeds, three pieces get four.
TEST(ShaderTemplates, AssembleAddsOneLineFeedBeforeAndAfterEachPiece) {
    const std::string_view one[] = {"P"};
    EXPECT_EQ(assemble_shader(one, "B"), "\nP\nB");
    const std::string_view three[] = {"A", "B\n", "C"};
    const std::string text = assemble_shader(three, "body");
    EXPECT_EQ(text, "\nA\nB\n\nC\nbody");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);  // four added, one inside a piece
}

TEST(ShaderTemplates, CollisionKeyPreludeIsFilledForTheTier) {
    const std::string base = collision_key_prelude(shader_template_values(MemoryTier::default_tier));
    // No opening braces anywhere means that no placeholder was left unfilled, including those the
    // checks below don't look for.
    EXPECT_FALSE(contains(base, "{{"));
    EXPECT_TRUE(contains(base, "COLLISION_DISTANCE_SCALE: f32 = 4095.0;"));
    EXPECT_TRUE(contains(base, "COLLISION_SEG_MASK: u32 = 524287u;"));
    EXPECT_TRUE(contains(base, "COLLISION_DISTANCE_MASK: u32 = 4095u;"));
    EXPECT_TRUE(contains(base, "COLLISION_DISTANCE_SHIFT: u32 = 19u;"));
    // The prelude's own explanatory comment is filled from the same values as its constants, so
    // the two can't disagree between tiers.
    EXPECT_TRUE(contains(base, "the next 12 bits the quantized distance (4095 levels), the low 19 bits"));

    const std::string mid = collision_key_prelude(shader_template_values(MemoryTier::mid_tier));
    EXPECT_FALSE(contains(mid, "{{"));
    EXPECT_TRUE(contains(mid, "COLLISION_DISTANCE_SCALE: f32 = 2047.0;"));
    EXPECT_TRUE(contains(mid, "COLLISION_SEG_MASK: u32 = 1048575u;"));
    EXPECT_TRUE(contains(mid, "the next 11 bits the quantized distance (2047 levels), the low 20 bits"));
}

// Everything outside a placeholder has to match character for character, spaces included, and a
// placeholder takes one or more digits. In 1x9u the digits end at the x, where the stored text
// goes on with u, so the match fails. In the last case the run 1 is followed by a, so the search
// has to move on to the run 2, which is followed by b.
TEST(ShaderTemplates, ContainsStoredTextWithPlaceholdersAsDigits) {
    const struct {
        const char* text;
        const char* stored;
        bool contained;
    } cases[] = {
        {"a\nconst X: u32 = 19u;\nb", "const X: u32 = {{K}}u;", true},
        {"const X: u32 = u;", "const X: u32 = {{K}}u;", false},  // a placeholder stands for digits
        {"const X: u32 = 1x9u;", "const X: u32 = {{K}}u;", false},
        {"x 12 y 3.0 z", "{{A}} y {{B}}.0", true},
        {"fn main() {}", "fn main() {}", true},
        {"fn main() {}", "fn main() { }", false},
        {"1 a 2 b", "{{A}} b", true},  // the first run may occur before the match
    };
    for (const auto& c : cases)
        EXPECT_EQ(contains_stored_text(c.text, c.stored), c.contained) << c.text << " / " << c.stored;
}

TEST(ShaderTemplates, QuaternionSourceByParity) {
    for (std::uint32_t parity : {0u, 1u}) {
        const auto text = quaternion_source(parity);
        ASSERT_TRUE(text.ok());
        EXPECT_FALSE(contains(text.value(), "{{"));
        EXPECT_TRUE(contains(text.value(), "const PASS_PARITY: u32 = " + std::to_string(parity) + "u;"));
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix: line feed, prelude, line feed.
        EXPECT_EQ(text.value().rfind("\n" + std::string(wgsl::sim_params_prelude()) + "\n", 0), 0u);
    }
    // Any parity but 0 and 1 has to come back as an error that names the value, not as a shader
    // text.
    const auto bad = quaternion_source(2);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "quaternion pass parity must be 0 or 1, got 2");
}

TEST(ModuleTable, ListsTheSimulationsPipelinesInCreationOrder) {
    std::vector<std::string_view> labels;
    for (const ModuleSpec& module : simulation_modules())
        labels.push_back(module.label);
    // Compares whole lists, so a missing, extra or moved module fails. The quaternion pass is
    // listed twice, once for each parity.
    EXPECT_EQ(labels,
              (std::vector<std::string_view>{
                  "predictPos",        "initIterate",    "cosseratItr",   "quaternionItrP0", "quaternionItrP1",
                  "contactAccumulate", "endIterate",     "buildAabbs",    "mortonCodes",     "clearBuffer",
                  "radixCount",        "radixScanBlock", "radixScanSums", "radixScanAdd",    "radixScatter",
                  "lbvhBuild",         "lbvhRefit",      "lbvhQuery",     "stepLimits",      "renderVertData"}));
    for (const ModuleSpec& module : simulation_modules())
        EXPECT_EQ(module.workgroup_size, module.label == "lbvhQuery" ? 128u : 256u) << module.label;
}

TEST(ModuleTable, TextsCarryTheirPreludesInOrder) {
    const auto texts = module_texts(MemoryTier::mid_tier);
    ASSERT_TRUE(texts.ok());
    // An unknown label gives an empty text, so a renamed module shows up as a failed comparison
    // below.
    const auto text_of = [&](std::string_view label) {
        for (const auto& t : texts.value()) {
            if (t.label == label)
                return t.text;
        }
        return std::string();
    };
    // Kept in a named string because the piece arrays below hold only views into it; it has to
    // outlive both calls that join them.
    const std::string key = collision_key_prelude(shader_template_values(MemoryTier::mid_tier));
    const std::string_view query_pieces[] = {wgsl::sim_params_prelude(), key, wgsl::lbvh_params_prelude()};
    EXPECT_EQ(text_of("lbvhQuery"), assemble_shader(query_pieces, wgsl::lbvh_query()));
    const std::string_view contact_pieces[] = {wgsl::sim_params_prelude(), key};
    EXPECT_EQ(text_of("contactAccumulate"), assemble_shader(contact_pieces, wgsl::contact_accumulate()));
    // Standalone modules: no leading line feed; the radix passes carry the host records.
    EXPECT_EQ(text_of("clearBuffer"), wgsl::clear_buffer());
    // Joined by hand since assemble_shader would put a line feed in front of the prelude as well.
    EXPECT_EQ(text_of("radixScatter"),
              std::string(wgsl::host_records_prelude()) + "\n" + std::string(wgsl::radix_scatter()));
    EXPECT_EQ(text_of("quaternionItrP1"), quaternion_source(1).value());
}

}  // namespace
}  // namespace tesk::sim
