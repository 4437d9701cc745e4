// Even-spaced resampling of joined curves along the dense Catmull-Rom curve through their
// points: each curve's length along its dense polyline, then samples at equal arc length on
// it. Every operation is the one the topology engine's script form of the walk does, in the
// same order, so the samples are the same bits.
#pragma once

#include <cstdint>
#include <vector>

namespace tesk::curves {

// One stretch of a joined curve: `count` points from `first` of the point arrays, walked
// backwards when `reversed`, less the first one in walking order when `skip_first`.
struct Piece {
    std::int32_t first;
    std::int32_t count;
    std::int32_t reversed;
    std::int32_t skip_first;
};

// The dense cut's table: its scale, then per count j + 1 of parts (j < 4) the largest measure
// that gives at most that many, a billionth under, and a billionth over.
struct DenseCutTable {
    double scale;
    double under[4];
    double over[4];
};

// What a call answers: the count of samples, or one of the refusals.
enum class Outcome { kSampled, kShortChain, kTooManyPoints };

// The chains' points and the pieces of each curve, as the page writes them.
struct CurveSet {
    const double* points;       // x, y, z per point
    const std::int32_t* spans;  // one per point
    const Piece* pieces;
    const std::int32_t* curve_pieces;  // curve c: pieces curve_pieces[c] to curve_pieces[c + 1]
    int curve_count;
};

class CurveResampler {
public:
    // Samples every curve `spacing` apart; on kTooManyPoints, error_count() is the count of
    // points the curves would need (infinite when unbounded).
    Outcome resample(const CurveSet& set, double spacing, const DenseCutTable& cut);

    double error_count() const { return error_count_; }
    // Samples of every curve in turn, x, y, z, and their spans; curve c has samples
    // curve_samples()[c] to curve_samples()[c + 1].
    const std::vector<double>& samples() const { return samples_; }
    const std::vector<std::int32_t>& sample_spans() const { return sample_spans_; }
    const std::vector<std::int32_t>& curve_samples() const { return curve_samples_; }

private:
    // Working memory kept between calls: the curves laid out one after another, each with a
    // ghost point before its first and after its last, so segment k's four points start at its
    // point k.
    std::vector<double> ghosted_;
    std::vector<std::int32_t> ghosted_spans_;
    std::vector<std::int64_t> curve_starts_;  // each curve's first ghost point
    std::vector<double> arcs_;
    std::vector<std::int32_t> parts_;
    std::vector<double> lengths_;
    std::vector<double> samples_;
    std::vector<std::int32_t> sample_spans_;
    std::vector<std::int32_t> curve_samples_;
    double error_count_ = 0;
};

}  // namespace tesk::curves
