// The module's C interface. The page asks for room (cr_input), writes the curves into it (see
// CurveResampler), then calls cr_resample; the samples stay readable until the next call.
// Returned addresses are of the module's memory.
#include <cstdint>

#include "curve_resample.h"

namespace {

using tesk::curves::CurveResampler;
using tesk::curves::DenseCutTable;
using tesk::curves::Outcome;

CurveResampler resampler;

}  // namespace

extern "C" {

// Room for `slots` points (two ghost places per curve included) of `curves` curves with
// `reversed_runs` runs to turn round (a memory that cannot grow to it traps).
void cr_input(int slots, int curves, int reversed_runs) { resampler.prepare(slots, curves, reversed_runs); }

double* cr_points_in() { return resampler.points_in(); }
std::int32_t* cr_spans_in() { return resampler.spans_in(); }
std::int32_t* cr_curves_in() { return resampler.curve_slots_in(); }
std::int32_t* cr_runs_in() { return resampler.reversed_runs_in(); }

// Resamples the input's curves `spacing` apart. `scale`, `under*` and `over*` are the dense
// cut's table. Returns the count of samples, -1 for a curve of fewer than two points, -2 for
// too many points (their count at cr_error_count), -3 for curves or runs outside the room.
int cr_resample(double spacing, double scale, double under0, double under1, double under2, double under3, double over0,
                double over1, double over2, double over3) {
    if (!resampler.fits())
        return -3;
    const DenseCutTable cut{scale, {under0, under1, under2, under3}, {over0, over1, over2, over3}};
    switch (resampler.resample(spacing, cut)) {
        case Outcome::kShortChain:
            return -1;
        case Outcome::kTooManyPoints:
            return -2;
        case Outcome::kSampled:
            break;
    }
    return static_cast<int>(resampler.sample_spans().size());
}

double cr_error_count() { return resampler.error_count(); }
const double* cr_samples() { return resampler.samples().data(); }
const std::int32_t* cr_sample_spans() { return resampler.sample_spans().data(); }
// Per curve the index of its first sample, then the count of samples.
const std::int32_t* cr_curve_samples() { return resampler.curve_samples().data(); }
}
