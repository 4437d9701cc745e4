/*
 * Reads and writes a settle constant by its blob index through one table of member pointers, so
 * getter and setter can't disagree on the order.
 */
#include "net/relax_net.h"

namespace tesk::relax {
namespace {

// The position is the blob index: entry 7 is stretch_limit. Reordering entries changes what
// existing blobs mean.
constexpr std::array<float RelaxConstants::*, k_constant_count> k_members = {
    &RelaxConstants::k_stretch,      &RelaxConstants::k_shear,
    &RelaxConstants::k_wale,         &RelaxConstants::k_area,
    &RelaxConstants::k_contact,      &RelaxConstants::k_stack,
    &RelaxConstants::k_limit,        &RelaxConstants::stretch_limit,
    &RelaxConstants::compress_floor, &RelaxConstants::reference_thickness,
    &RelaxConstants::stitch_width,   &RelaxConstants::row_height,
    &RelaxConstants::frame_step,     &RelaxConstants::lift_speed,
    &RelaxConstants::tolerance,
};

}  // namespace

// at() checks the index, so 15 or more throws instead of reading past the table.
float constant_at(const RelaxConstants& constants, std::size_t index) { return constants.*k_members.at(index); }

void set_constant_at(RelaxConstants& constants, std::size_t index, float value) {
    constants.*k_members.at(index) = value;
}

}  // namespace tesk::relax
