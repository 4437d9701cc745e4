/*
 * Lists the shader modules of the simulation and the settle as constant tables, and builds the
 * source text of each on request. A row names its preludes as bits and its body as a function;
 * module_text joins the chosen preludes to the body, and module_texts does so for both tables at
 * one memory tier. The tables hold no text themselves, so adding a module means adding a row, and
 * adding a prelude means a new branch in module_text.
 */
#include "shaders/module_table.h"

#include <array>

#include "shaders/stored_texts.h"

namespace tesk::sim {
namespace {

constexpr std::uint8_t S = prelude_sim_params;
constexpr std::uint8_t K = prelude_collision_key;
constexpr std::uint8_t L = prelude_lbvh_params;
constexpr std::uint8_t R = prelude_host_records;

// The body is kept as a function pointer and called only in module_text, which lets the table be a
// compile-time constant.
constexpr ModuleSpec assembled(std::string_view label, std::uint8_t preludes, std::string_view (*body)(),
                               std::uint32_t workgroup = 256) {
    return {label, ModuleForm::assembled, preludes, body, 0, workgroup};
}
constexpr ModuleSpec standalone(std::string_view label, std::string_view (*body)(), std::uint8_t preludes = 0) {
    return {label, ModuleForm::standalone, preludes, body, 0, 256};
}
// The body is null, so module_text must branch on this form before it calls body().
constexpr ModuleSpec quaternion(std::string_view label, std::uint32_t parity) {
    return {label, ModuleForm::quaternion, 0, nullptr, parity, 256};
}

// Rows take the default work group of 256 unless they say otherwise, as lbvhQuery does with 128.
constexpr std::array k_modules = {
    assembled("predictPos", S | R, wgsl::predict_pos),
    assembled("initIterate", S | R, wgsl::init_iterate),
    assembled("cosseratItr", S | R, wgsl::cosserat_itr),
    quaternion("quaternionItrP0", 0),
    quaternion("quaternionItrP1", 1),
    assembled("contactAccumulate", S | K | R, wgsl::contact_accumulate),
    assembled("endIterate", S | R, wgsl::end_iterate),
    assembled("buildAabbs", S | R, wgsl::build_aabbs),
    assembled("mortonCodes", L | R, wgsl::morton_codes),
    standalone("clearBuffer", wgsl::clear_buffer),
    standalone("radixCount", wgsl::radix_count, R),
    standalone("radixScanBlock", wgsl::radix_scan_block, R),
    standalone("radixScanSums", wgsl::radix_scan_sums, R),
    standalone("radixScanAdd", wgsl::radix_scan_add, R),
    standalone("radixScatter", wgsl::radix_scatter, R),
    assembled("lbvhBuild", L | R, wgsl::lbvh_build),
    assembled("lbvhRefit", L | R, wgsl::lbvh_refit),
    assembled("lbvhQuery", S | K | L | R, wgsl::lbvh_query, 128),
    assembled("stepLimits", S | K | R, wgsl::step_limits),
    standalone("renderVertData", wgsl::render_vert_data, R),
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const ModuleSpec> simulation_modules() { return k_modules; }

Result<std::string> module_text(const ModuleSpec& module, const ShaderTemplateValues& values) {
    if (module.form == ModuleForm::quaternion)
        return quaternion_source(module.parity);
    // The collision-key prelude is made afresh for each module that needs it.
    const std::string key = (module.preludes & K) ? collision_key_prelude(values) : std::string();
    // One slot for each of the six prelude bits tested below; a seventh prelude needs a larger
    // array. The order of the tests, not of the bits in the row, fixes the order of the text.
    std::array<std::string_view, 6> pieces{};
    std::size_t count = 0;
    if (module.preludes & S)
        pieces[count++] = wgsl::sim_params_prelude();
    // This piece is a view of the local string key, which must therefore live until
    // assemble_shader has joined the pieces.
    if (module.preludes & K)
        pieces[count++] = key;
    if (module.preludes & L)
        pieces[count++] = wgsl::lbvh_params_prelude();
    if (module.preludes & R)
        pieces[count++] = wgsl::host_records_prelude();
    if (module.preludes & prelude_settle)
        pieces[count++] = wgsl::settle_prelude();
    if (module.preludes & prelude_sheet_contact)
        pieces[count++] = wgsl::sheet_contact();
    std::string text = assemble_shader(std::span(pieces.data(), count), module.body());
    if (module.form == ModuleForm::standalone)
        text.erase(0, 1);  // the same joining, without the leading line feed
    return text;
}

Result<std::vector<LabelledText>> module_texts(MemoryTier tier) {
    const ShaderTemplateValues values = shader_template_values(tier);
    std::vector<LabelledText> texts;
    // Simulation modules come first, then the settle's, each in table order.
    for (std::span<const ModuleSpec> table : {simulation_modules(), settle_modules()}) {
        for (const ModuleSpec& module : table) {
            TESK_TRY_ASSIGN(std::string text, module_text(module, values));
            texts.push_back({std::string(module.label), std::move(text)});
        }
    }
    return texts;
}

// ---- The settle's modules ----

namespace {

// Every settle module takes the host records as well as the settle prelude, and module_text places
// the records first.
constexpr std::uint8_t settle = R | prelude_settle;
constexpr std::uint8_t sheet = R | prelude_settle | prelude_sheet_contact;

// The 64s match k_relax_workgroup, by which check_settle_dispatch turns item counts into groups,
// so the two must change together. relaxEndFrame is the exception, with a group of one.
constexpr std::array k_settle_modules = {
    assembled("relaxBeginFrame", settle, wgsl::relax_begin_frame, 64),
    assembled("relaxSweep", sheet, wgsl::relax_sweep, 64),
    assembled("relaxCommit", settle, wgsl::relax_commit, 64),
    assembled("relaxReduce", settle, wgsl::relax_reduce, 64),
    assembled("relaxEndFrame", settle, wgsl::relax_end_frame, 1),
    assembled("relaxGridClear", sheet, wgsl::relax_grid_clear, 64),
    assembled("relaxGridFill", sheet, wgsl::relax_grid_fill, 64),
    assembled("relaxGather", sheet, wgsl::relax_gather, 64),
    assembled("relaxGridPlace", sheet, wgsl::relax_grid_place, 64),
    assembled("relaxGridSort", sheet, wgsl::relax_grid_sort, 64),
};

}  // namespace

std::span<const ModuleSpec> settle_modules() { return k_settle_modules; }

}  // namespace tesk::sim
