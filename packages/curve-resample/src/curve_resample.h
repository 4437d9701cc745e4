// Even-spaced resampling of joined curves along the dense Catmull-Rom curve through their
// points: each curve's length along its dense polyline, then samples at equal arc length on
// it. Every operation is the one the topology engine's script form of the walk does, in the
// same order, so the samples are the same bits.
#pragma once

#include <cstdint>
#include <vector>

namespace tesk::curves {

// The dense cut's table: its scale, then per count j + 1 of parts (j < 4) the largest measure
// that gives at most that many, a billionth under, and a billionth over.
struct DenseCutTable {
    double scale;
    double under[4];
    double over[4];
};

// What a call answers: the count of samples, or one of the refusals.
enum class Outcome { kSampled, kShortChain, kTooManyPoints };

// The page writes each curve's points in walking order between a free place before its first
// and one after its last (for the ghost points), curve after curve; a chain walked backwards
// is written as it is stored and named as a reversed run, which the resampler turns round.
class CurveResampler {
public:
    // Room for `slots` points (ghost places included) of `curves` curves and `reversed_runs`
    // runs; a memory that cannot grow to it traps.
    void prepare(std::int32_t slots, std::int32_t curves, std::int32_t reversed_runs);

    double* points_in() { return points_.data(); }      // x, y, z per slot
    std::int32_t* spans_in() { return spans_.data(); }  // one per slot
    // Per curve the slot of its ghost before, then the count of slots.
    std::int32_t* curve_slots_in() { return curve_slots_.data(); }
    // Per run its first slot and its count of points.
    std::int32_t* reversed_runs_in() { return reversed_runs_.data(); }

    // Whether the curves and runs written lie inside the room (nothing outside it is read).
    bool fits() const;
    // Samples every curve `spacing` apart; on kTooManyPoints, error_count() is the count of
    // points the curves would need (infinite when unbounded).
    Outcome resample(double spacing, const DenseCutTable& cut);

    double error_count() const { return error_count_; }
    // Samples of every curve in turn, x, y, z, and their spans; curve c has samples
    // curve_samples()[c] to curve_samples()[c + 1].
    const std::vector<double>& samples() const { return samples_; }
    const std::vector<std::int32_t>& sample_spans() const { return sample_spans_; }
    const std::vector<std::int32_t>& curve_samples() const { return curve_samples_; }

private:
    // The curves laid out one after another, each with a ghost point before its first and
    // after its last, so segment k's four points start at its point k; kept between calls.
    std::vector<double> points_;
    std::vector<std::int32_t> spans_;
    std::vector<std::int32_t> curve_slots_ = {0};
    std::vector<std::int32_t> reversed_runs_;
    std::vector<double> arcs_;
    std::vector<std::int32_t> parts_;
    std::vector<double> lengths_;
    std::vector<double> samples_;
    std::vector<std::int32_t> sample_spans_;
    std::vector<std::int32_t> curve_samples_;
    double error_count_ = 0;
};

}  // namespace tesk::curves
