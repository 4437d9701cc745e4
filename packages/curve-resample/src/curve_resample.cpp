// The walks keep to the script form's order of operations throughout: sums from left to
// right, `0 + a + b + c` where it starts a sum from zero, Horner's rule for the cubics, and
// the start point of a segment drawn from its polynomial at t = 0 where the script draws it
// so (x + 0 * (...) turns a -0 into +0).
#include "curve_resample.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tesk::curves {
namespace {

constexpr double kMaxCenterlinePoints = 16777216.0;  // 2^24: the renderer's identity codes
constexpr std::int64_t kMaxDensePoints = 67108864;   // 2^26 dense points per curve set
// Segments one call of a walk takes: a call already running keeps the code it started with,
// so the first resampling of a page gets the optimised walk only for steps called after the
// engine has optimised it.
constexpr int kSegmentsPerStep = 256;

// Math.max: NaN when either is.
double script_max(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    return a > b ? a : b;
}

double sample_count(double length, double spacing) {
    return length < spacing / 2 ? 2 : script_max(1, std::floor(length / spacing)) + 1;
}

// The dense parts of a segment from its two curvature measures, or -1 for no finite cut.
int exact_parts(const DenseCutTable& cut, double measure) {
    const double m = script_max(1, std::ceil(std::sqrt(std::sqrt(measure) / cut.scale)));
    return m <= static_cast<double>(kMaxDensePoints) ? static_cast<int>(m) : -1;
}

int dense_parts(const DenseCutTable& cut, double m1, double m2) {
    const double measure = script_max(m1, m2);
    if (measure < cut.under[0])
        return 1;
    for (int j = 1; j < 4; j++) {
        if (measure < cut.under[j])
            return measure > cut.over[j - 1] ? j + 1 : exact_parts(cut, measure);
    }
    return exact_parts(cut, measure);
}

// The parts of the segment whose four points start at `a`.
int segment_parts(const DenseCutTable& cut, const double* a) {
    double e[3];
    double f[3];
    for (int c = 0; c < 3; c++) {
        e[c] = 2 * a[c] - 5 * a[3 + c] + 4 * a[6 + c] - a[9 + c];
        f[c] = -a[c] + 4 * a[3 + c] - 5 * a[6 + c] + 2 * a[9 + c];
    }
    return dense_parts(cut, 0 + e[0] * e[0] + e[1] * e[1] + e[2] * e[2], 0 + f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
}

// The cubic of the segment whose four points start at `a`: poly[c * 4 + d] multiplies t^d
// for coordinate c.
void segment_polynomial(const double* a, double* poly) {
    for (int c = 0; c < 3; c++) {
        poly[c * 4] = a[3 + c];
        poly[c * 4 + 1] = 0.5 * (a[6 + c] - a[c]);
        poly[c * 4 + 2] = 0.5 * (2 * a[c] - 5 * a[3 + c] + 4 * a[6 + c] - a[9 + c]);
        poly[c * 4 + 3] = 0.5 * (3 * a[3 + c] - a[c] - 3 * a[6 + c] + a[9 + c]);
    }
}

// Turns a run of `count` points at `pts` (and their spans) round.
void reverse_run(double* pts, std::int32_t* spans, std::int64_t count) {
    for (std::int64_t i = 0, j = count - 1; i < j; i++, j--) {
        for (int c = 0; c < 3; c++)
            std::swap(pts[i * 3 + c], pts[j * 3 + c]);
        std::swap(spans[i], spans[j]);
    }
}

// The ghost points of a curve of n >= 2 points laid out at `pts`.
void add_ghosts(double* pts, std::int32_t* spans, std::int64_t n) {
    for (int c = 0; c < 3; c++) {
        const double first = pts[3 + c];
        pts[c] = first + 0.2 * (first - pts[6 + c]);
        const double last = pts[n * 3 + c];
        pts[(n + 1) * 3 + c] = last + 0.2 * (last - pts[(n - 1) * 3 + c]);
    }
    spans[0] = -1;
    spans[n + 1] = -1;
}

// Length of the polyline through a curve's n points (its first at `pts`).
double chord_length(const double* pts, std::int64_t n) {
    double chord = 0;
    for (std::int64_t i = 1; i < n; i++) {
        const double* p = pts + i * 3;
        const double dx = p[0] - p[-3];
        const double dy = p[1] - p[-2];
        const double dz = p[2] - p[-1];
        chord += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return chord;
}

// The length walk between steps: the length so far, the last dense point and the count of
// dense points.
struct LengthWalk {
    double length;
    double px, py, pz;
    std::int64_t dense;
};

// The length walk over segments `from` to `to` of a curve laid out at `pts`: arcs[k] gets the
// length to the end point of segment k (its last dense step is the first of segment k + 1),
// parts[k] its dense parts. Returns the segment it stopped at: `to`, or one with no finite cut
// (parts -1) or that takes the dense count past the bound.
[[gnu::noinline]] std::int64_t measure_segments(const double* pts, std::int64_t from, std::int64_t to,
                                                const DenseCutTable& cut, LengthWalk& walk, double* arcs,
                                                std::int32_t* parts) {
    double length = walk.length;
    double px = walk.px;
    double py = walk.py;
    double pz = walk.pz;
    std::int64_t dense = walk.dense;
    std::int64_t k = from;
    for (; k < to; k++) {
        const double* a = pts + k * 3;
        const double ax = a[0], ay = a[1], az = a[2];
        const double bx = a[3], by = a[4], bz = a[5];
        const double cx = a[6], cy = a[7], cz = a[8];
        const double dx = a[9], dy = a[10], dz = a[11];
        const double ex = 2 * ax - 5 * bx + 4 * cx - dx;
        const double ey = 2 * ay - 5 * by + 4 * cy - dy;
        const double ez = 2 * az - 5 * bz + 4 * cz - dz;
        const double fx = -ax + 4 * bx - 5 * cx + 2 * dx;
        const double fy = -ay + 4 * by - 5 * cy + 2 * dy;
        const double fz = -az + 4 * bz - 5 * cz + 2 * dz;
        const int m = dense_parts(cut, 0 + ex * ex + ey * ey + ez * ez, 0 + fx * fx + fy * fy + fz * fz);
        parts[k] = m;
        if (m < 0)
            break;
        dense += m;
        if (!(dense <= kMaxDensePoints))
            break;
        // The dense point at t = 0 is the segment's start point (x + 0 * (...) gives x back but
        // for the sign of a zero, which no length sees).
        if (k > 0) {
            const double sx = bx - px;
            const double sy = by - py;
            const double sz = bz - pz;
            length += std::sqrt(sx * sx + sy * sy + sz * sz);
            arcs[k - 1] = length;
            px = bx;
            py = by;
            pz = bz;
        }
        if (m == 1)
            continue;
        const double x1 = 0.5 * (cx - ax);
        const double x2 = 0.5 * ex;
        const double x3 = 0.5 * (3 * bx - ax - 3 * cx + dx);
        const double y1 = 0.5 * (cy - ay);
        const double y2 = 0.5 * ey;
        const double y3 = 0.5 * (3 * by - ay - 3 * cy + dy);
        const double z1 = 0.5 * (cz - az);
        const double z2 = 0.5 * ez;
        const double z3 = 0.5 * (3 * bz - az - 3 * cz + dz);
        for (int s = 1; s < m; s++) {
            const double t = static_cast<double>(s) / static_cast<double>(m);
            const double x = bx + t * (x1 + t * (x2 + t * x3));
            const double y = by + t * (y1 + t * (y2 + t * y3));
            const double z = bz + t * (z1 + t * (z2 + t * z3));
            const double sx = x - px;
            const double sy = y - py;
            const double sz = z - pz;
            length += std::sqrt(sx * sx + sy * sy + sz * sz);
            px = x;
            py = y;
            pz = z;
        }
    }
    walk = {length, px, py, pz, dense};
    return k;
}

// The sampling walk between steps: samples written, and the step between them.
struct SampleWalk {
    std::int64_t written;
    std::int64_t intervals;
    double step;
};

// The sampling walk over segments `from` to `to` of a curve of n points laid out at `pts`.
// Segment k is walked from its start point to the next one's, with the dense points and steps
// of the length walk; each sample takes the span of the dense point ending its dense step.
[[gnu::noinline]] void sample_segments(const double* pts, const std::int32_t* spans, std::int64_t n, std::int64_t from,
                                       std::int64_t to, const double* arcs, const std::int32_t* parts, SampleWalk& walk,
                                       double* samples, std::int32_t* sample_spans) {
    std::int64_t written = walk.written;
    const std::int64_t intervals = walk.intervals;
    const double step = walk.step;
    double poly[12];
    for (std::int64_t k = from; k < to && written < intervals; k++) {
        // No sample falls before the end point: the dense steps only add up to arcs[k].
        if (arcs[k] < static_cast<double>(written) * step)
            continue;
        segment_polynomial(pts + k * 3, poly);
        const double x0 = poly[0], x1 = poly[1], x2 = poly[2], x3 = poly[3];
        const double y0 = poly[4], y1 = poly[5], y2 = poly[6], y3 = poly[7];
        const double z0 = poly[8], z1 = poly[9], z2 = poly[10], z3 = poly[11];
        const int m = parts[k];
        std::int32_t span = spans[k + 1];
        double arc;
        double px;
        double py;
        double pz;
        if (k == 0) {
            arc = 0;
            px = x0;
            py = y0;
            pz = z0;
        } else {
            arc = arcs[k - 1];
            px = x0 + 0 * (x1 + 0 * (x2 + 0 * x3));
            py = y0 + 0 * (y1 + 0 * (y2 + 0 * y3));
            pz = z0 + 0 * (z1 + 0 * (z2 + 0 * z3));
        }
        for (int s = 1; s <= m; s++) {
            double x;
            double y;
            double z;
            if (s < m) {
                const double t = static_cast<double>(s) / static_cast<double>(m);
                x = x0 + t * (x1 + t * (x2 + t * x3));
                y = y0 + t * (y1 + t * (y2 + t * y3));
                z = z0 + t * (z1 + t * (z2 + t * z3));
            } else if (!(arcs[k] >= static_cast<double>(written) * step && written < intervals)) {
                break;
            } else if (k + 2 == n) {
                // The curve's last point.
                const double* last = pts + (k + 2) * 3;
                x = last[0];
                y = last[1];
                z = last[2];
            } else {
                // The next segment's start point, drawn from its own polynomial, with its span.
                double next[12];
                segment_polynomial(pts + (k + 1) * 3, next);
                x = next[0] + 0 * (next[1] + 0 * (next[2] + 0 * next[3]));
                y = next[4] + 0 * (next[5] + 0 * (next[6] + 0 * next[7]));
                z = next[8] + 0 * (next[9] + 0 * (next[10] + 0 * next[11]));
                span = spans[k + 2];
            }
            const double sx = x - px;
            const double sy = y - py;
            const double sz = z - pz;
            const double seg = std::sqrt(sx * sx + sy * sy + sz * sz);
            while (written < intervals && arc + seg >= static_cast<double>(written) * step) {
                const double f = seg > 0 ? (static_cast<double>(written) * step - arc) / seg : 0;
                samples[written * 3] = px + (x - px) * f;
                samples[written * 3 + 1] = py + (y - py) * f;
                samples[written * 3 + 2] = pz + (z - pz) * f;
                sample_spans[written] = span;
                written++;
            }
            arc += seg;
            px = x;
            py = y;
            pz = z;
        }
    }
    walk.written = written;
}

}  // namespace

void CurveResampler::prepare(std::int32_t slots, std::int32_t curves, std::int32_t reversed_runs) {
    const auto count = [](std::int32_t n) { return static_cast<std::size_t>(n < 0 ? 0 : n); };
    points_.resize(count(slots) * 3);
    spans_.resize(count(slots));
    curve_slots_.resize(count(curves) + 1);
    reversed_runs_.resize(count(reversed_runs) * 2);
}

bool CurveResampler::fits() const {
    const auto slots = static_cast<std::int64_t>(spans_.size());
    if (curve_slots_[0] != 0)
        return false;
    for (std::size_t c = 0; c + 1 < curve_slots_.size(); c++) {
        // Each curve holds its two ghost places.
        if (curve_slots_[c + 1] - static_cast<std::int64_t>(curve_slots_[c]) < 2 || curve_slots_[c + 1] > slots)
            return false;
    }
    for (std::size_t r = 0; r < reversed_runs_.size(); r += 2) {
        const std::int64_t first = reversed_runs_[r];
        const std::int64_t count = reversed_runs_[r + 1];
        if (first < 0 || count < 0 || first + count > slots)
            return false;
    }
    return true;
}

Outcome CurveResampler::resample(double spacing, const DenseCutTable& cut) {
    const std::size_t curves = curve_slots_.size() - 1;
    lengths_.resize(curves);
    curve_samples_.assign(curves + 1, 0);
    error_count_ = 0;
    for (std::size_t r = 0; r < reversed_runs_.size(); r += 2) {
        reverse_run(points_.data() + static_cast<std::int64_t>(reversed_runs_[r]) * 3,
                    spans_.data() + reversed_runs_[r], reversed_runs_[r + 1]);
    }

    // The curve through the points is at least as long as the polyline through them: a bound
    // on the samples before any dense point is made.
    double at_least = 0;
    for (std::size_t c = 0; c < curves; c++) {
        double* pts = points_.data() + static_cast<std::int64_t>(curve_slots_[c]) * 3;
        std::int32_t* spans = spans_.data() + curve_slots_[c];
        const std::int64_t n = curve_slots_[c + 1] - curve_slots_[c] - 2;
        if (n < 2)
            return Outcome::kShortChain;
        add_ghosts(pts, spans, n);
        at_least += sample_count(chord_length(pts + 3, n), spacing);
        if (at_least > kMaxCenterlinePoints) {
            error_count_ = at_least;
            return Outcome::kTooManyPoints;
        }
    }
    const std::int64_t at = curve_slots_[curves];

    const auto segments = static_cast<std::size_t>(at) - 3 * curves;
    if (arcs_.size() < segments) {
        arcs_.resize(segments);
        parts_.resize(segments);
    }
    std::int64_t dense = 0;
    std::int64_t segment_at = 0;
    for (std::size_t c = 0; c < curves; c++) {
        const double* pts = points_.data() + static_cast<std::int64_t>(curve_slots_[c]) * 3;
        const std::int64_t n = curve_slots_[c + 1] - curve_slots_[c] - 2;
        double* arcs = arcs_.data() + segment_at;
        std::int32_t* parts = parts_.data() + segment_at;
        LengthWalk walk{0, pts[3], pts[4], pts[5], dense + 1};
        for (std::int64_t k = 0; k + 1 < n; k += kSegmentsPerStep) {
            const std::int64_t to = std::min(n - 1, k + kSegmentsPerStep);
            const std::int64_t stop = measure_segments(pts, k, to, cut, walk, arcs, parts);
            if (stop == to)
                continue;
            // Refused: unbounded, or the count of every dense point up to the end of this curve.
            double count = parts[stop] < 0 ? INFINITY : static_cast<double>(walk.dense);
            for (std::int64_t j = stop + 1; j + 1 < n && std::isfinite(count); j++) {
                const int more = segment_parts(cut, pts + j * 3);
                count = more < 0 ? INFINITY : count + more;
            }
            error_count_ = count;
            return Outcome::kTooManyPoints;
        }
        const double* last = pts + n * 3;
        const double lx = last[0] - walk.px;
        const double ly = last[1] - walk.py;
        const double lz = last[2] - walk.pz;
        const double length = walk.length + std::sqrt(lx * lx + ly * ly + lz * lz);
        arcs[n - 2] = length;
        lengths_[c] = length;
        dense = walk.dense;
        segment_at += n - 1;
    }

    double sampled = 0;
    for (std::size_t c = 0; c < curves; c++)
        sampled += sample_count(lengths_[c], spacing);
    // Written so that a count that is no number (never met: a cut that measures finite keeps the
    // lengths finite) is refused rather than cast.
    if (!(sampled <= kMaxCenterlinePoints)) {
        error_count_ = sampled;
        return Outcome::kTooManyPoints;
    }
    samples_.resize(static_cast<std::size_t>(sampled) * 3);
    sample_spans_.resize(static_cast<std::size_t>(sampled));
    std::int64_t written_before = 0;
    segment_at = 0;
    for (std::size_t c = 0; c < curves; c++) {
        const double* pts = points_.data() + static_cast<std::int64_t>(curve_slots_[c]) * 3;
        const std::int32_t* spans = spans_.data() + curve_slots_[c];
        const std::int64_t n = curve_slots_[c + 1] - curve_slots_[c] - 2;
        const double* arcs = arcs_.data() + segment_at;
        const std::int32_t* parts = parts_.data() + segment_at;
        const auto count = static_cast<std::int64_t>(sample_count(lengths_[c], spacing));
        double* samples = samples_.data() + written_before * 3;
        std::int32_t* sample_spans = sample_spans_.data() + written_before;
        samples[0] = pts[3];
        samples[1] = pts[4];
        samples[2] = pts[5];
        sample_spans[0] = spans[1];
        SampleWalk walk{1, count - 1, lengths_[c] / static_cast<double>(count - 1)};
        if (count > 2) {
            for (std::int64_t k = 0; k + 1 < n && walk.written < walk.intervals; k += kSegmentsPerStep) {
                sample_segments(pts, spans, n, k, std::min(n - 1, k + kSegmentsPerStep), arcs, parts, walk, samples,
                                sample_spans);
            }
        }
        // The last point is forced at the curve's end.
        const double* last = pts + n * 3;
        for (std::int64_t w = walk.written; w < count; w++) {
            samples[w * 3] = last[0];
            samples[w * 3 + 1] = last[1];
            samples[w * 3 + 2] = last[2];
            sample_spans[w] = spans[n - 1];
        }
        written_before += count;
        curve_samples_[c + 1] = static_cast<std::int32_t>(written_before);
        segment_at += n - 1;
    }
    return Outcome::kSampled;
}

}  // namespace tesk::curves
