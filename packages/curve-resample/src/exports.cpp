// The module's C interface. The page asks for input room (cr_input), writes the chains' points,
// spans, pieces and curves into it, then calls cr_resample; the samples stay readable until
// the next call. Returned addresses are of the module's memory.
#include <cstdint>
#include <vector>

#include "curve_resample.h"

namespace {

using tesk::curves::CurveResampler;
using tesk::curves::CurveSet;
using tesk::curves::DenseCutTable;
using tesk::curves::Outcome;
using tesk::curves::Piece;

struct Input {
    std::vector<double> points;
    std::vector<std::int32_t> spans;
    std::vector<Piece> pieces;
    std::vector<std::int32_t> curve_pieces;
};

Input input;
CurveResampler resampler;

}  // namespace

extern "C" {

// Room for `points` points in `pieces` pieces of `curves` curves (a memory that cannot grow
// to it traps).
void cr_input(int points, int pieces, int curves) {
    const auto count = [](int n) { return static_cast<std::size_t>(n < 0 ? 0 : n); };
    input.points.resize(count(points) * 3);
    input.spans.resize(count(points));
    input.pieces.resize(count(pieces));
    input.curve_pieces.resize(count(curves) + 1);
}

double* cr_points_in() { return input.points.data(); }
std::int32_t* cr_spans_in() { return input.spans.data(); }
// Four int32 per piece: first point, count, reversed (1) and skip-first (1).
std::int32_t* cr_pieces_in() { return &input.pieces.data()->first; }
// Per curve its first piece, then the count of pieces.
std::int32_t* cr_curves_in() { return input.curve_pieces.data(); }

// Resamples the input's curves `spacing` apart. `cut` is the dense cut's table: scale, four
// lower band edges, four upper. Returns the count of samples, -1 for a curve of fewer than
// two points, -2 for too many points (their count at cr_error_count), -3 for input that does
// not hold together.
int cr_resample(double spacing, double scale, double under0, double under1, double under2, double under3, double over0,
                double over1, double over2, double over3) {
    const auto curves = static_cast<int>(input.curve_pieces.size()) - 1;
    const auto points = static_cast<std::int64_t>(input.spans.size());
    for (int c = 0; c < curves; c++) {
        const std::int32_t first = input.curve_pieces[static_cast<std::size_t>(c)];
        const std::int32_t last = input.curve_pieces[static_cast<std::size_t>(c) + 1];
        if (first < 0 || last < first || static_cast<std::size_t>(last) > input.pieces.size())
            return -3;
    }
    if (curves >= 0 && input.curve_pieces[0] != 0)
        return -3;
    for (const Piece& piece : input.pieces) {
        if (piece.first < 0 || piece.count < 0 || piece.first + static_cast<std::int64_t>(piece.count) > points) {
            return -3;
        }
    }
    const CurveSet set{input.points.data(), input.spans.data(), input.pieces.data(), input.curve_pieces.data(), curves};
    const DenseCutTable cut{scale, {under0, under1, under2, under3}, {over0, over1, over2, over3}};
    switch (resampler.resample(set, spacing, cut)) {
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

// Lets go of the input and the samples' memory until the next call.
void cr_release() {
    input = Input{};
    resampler = CurveResampler{};
}
}
