// The engine's stored WGSL texts, compiled into the engine from the .wgsl files beside this
// header. Pure; any thread.
#pragma once

#include <string_view>

namespace tesk::sim::wgsl {

// Preludes shared by several modules.
std::string_view sim_params_prelude();
std::string_view collision_key_prelude_template();  // placeholders {{SEG_MASK}} ... {{SEG_BITS}}
std::string_view lbvh_params_prelude();
std::string_view quaternion_template();  // placeholder {{PASS_PARITY}}

// Pass bodies, assembled behind their preludes.
std::string_view predict_pos();
std::string_view init_iterate();
std::string_view cosserat_itr();
std::string_view contact_accumulate();
std::string_view end_iterate();
std::string_view build_aabbs();
std::string_view morton_codes();
std::string_view lbvh_build();
std::string_view lbvh_refit();
std::string_view lbvh_query();
std::string_view step_limits();

// Standalone modules, compiled unchanged.
std::string_view clear_buffer();
std::string_view radix_count();
std::string_view radix_scan_block();
std::string_view radix_scan_sums();
std::string_view radix_scan_add();
std::string_view radix_scatter();
std::string_view render_vert_data();

}  // namespace tesk::sim::wgsl
