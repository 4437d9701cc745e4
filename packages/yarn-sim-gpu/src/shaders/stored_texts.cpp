/*
 * Gives each embedded WGSL text its own accessor in two macro steps: one list names the embedded
 * symbols, and a second defines a function per symbol that returns its view. A new text needs an
 * entry in both lists, besides its declaration in the header and its place in the build's list.
 */
#include "shaders/stored_texts.h"

#include "tesk/embedded.h"

// The build embeds each .wgsl file as wgsl_<file name> (see the package's CMakeLists.txt,
// which lists the same files).
// clang-format off
#define TESK_STORED_WGSL(X)                                                                    \
    X(sim_params_prelude) X(collision_key_prelude) X(lbvh_params_prelude)                      \
    X(quaternion_template) X(predict_pos) X(init_iterate) X(cosserat_itr)                      \
    X(contact_accumulate) X(end_iterate) X(build_aabbs) X(morton_codes) X(lbvh_build)          \
    X(lbvh_refit) X(lbvh_query) X(step_limits) X(clear_buffer) X(radix_count)                  \
    X(radix_scan_block) X(radix_scan_sums) X(radix_scan_add) X(radix_scatter)                  \
    X(render_vert_data)
// clang-format on

#define TESK_DECLARE_WGSL(name) TESK_EMBEDDED(wgsl_##name)
// Expands to one TESK_EMBEDDED per name, for example wgsl_predict_pos. It has to stand before the
// accessors, whose bodies refer to these symbols.
TESK_STORED_WGSL(TESK_DECLARE_WGSL)
#undef TESK_DECLARE_WGSL

namespace tesk::sim::wgsl {

// Function and file are separate arguments because they may differ: the file collision_key_prelude
// is served by collision_key_prelude_template, whose text still holds placeholders.
#define TESK_STORED_TEXT(function, file) \
    std::string_view function() { return embedded::wgsl_##file(); }

TESK_STORED_TEXT(sim_params_prelude, sim_params_prelude)
TESK_STORED_TEXT(collision_key_prelude_template, collision_key_prelude)
TESK_STORED_TEXT(lbvh_params_prelude, lbvh_params_prelude)
TESK_STORED_TEXT(quaternion_template, quaternion_template)
TESK_STORED_TEXT(predict_pos, predict_pos)
TESK_STORED_TEXT(init_iterate, init_iterate)
TESK_STORED_TEXT(cosserat_itr, cosserat_itr)
TESK_STORED_TEXT(contact_accumulate, contact_accumulate)
TESK_STORED_TEXT(end_iterate, end_iterate)
TESK_STORED_TEXT(build_aabbs, build_aabbs)
TESK_STORED_TEXT(morton_codes, morton_codes)
TESK_STORED_TEXT(lbvh_build, lbvh_build)
TESK_STORED_TEXT(lbvh_refit, lbvh_refit)
TESK_STORED_TEXT(lbvh_query, lbvh_query)
TESK_STORED_TEXT(step_limits, step_limits)
TESK_STORED_TEXT(clear_buffer, clear_buffer)
TESK_STORED_TEXT(radix_count, radix_count)
TESK_STORED_TEXT(radix_scan_block, radix_scan_block)
TESK_STORED_TEXT(radix_scan_sums, radix_scan_sums)
TESK_STORED_TEXT(radix_scan_add, radix_scan_add)
TESK_STORED_TEXT(radix_scatter, radix_scatter)
TESK_STORED_TEXT(render_vert_data, render_vert_data)

#undef TESK_STORED_TEXT

}  // namespace tesk::sim::wgsl
