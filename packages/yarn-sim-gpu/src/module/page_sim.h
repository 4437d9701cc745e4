// GpuYarnSim of the page: one yarn simulation on its own device, with the page's rules
// around the engine's creation, chunks, read-backs, settings and render output.
//
// Asynchronous calls come in two halves: *_begin records, submits and starts the reads;
// the binding layer awaits the page's maps; *_end collects. Between them the instance is
// busy. Thread rule: the page's main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "init/yarn_sim_init.h"
#include "module/page_instance.h"
#include "sim/render_vert.h"
#include "sim/step.h"

namespace tesk::page {

// The lists a synchronous getter or a finished read answers.
enum class SimList : std::uint8_t { positions, orientations, rest_lengths, render_vert_data };

// The step result as the binding layer reads it: eleven doubles in the order of the page's
// result object.
inline constexpr std::size_t k_step_result_values = 11;

class PageYarnSim final : public PageInstance {
public:
    PageYarnSim();

    // The description is put together here list by list, then built (and let go).
    sim::YarnSimInit& pending_init() { return m_init; }
    bool build();
    std::uint32_t vertex_count() const { return m_sim ? m_sim->counts.n_verts : 0; }
    std::uint32_t segment_count() const { return m_sim ? m_sim->counts.n_segs : 0; }

    bool set(sim::Setting setting, double value);

    bool step_begin(double steps);
    bool step_end();
    const double* step_result() const { return m_result.data(); }

    bool read_begin(sim::ReadbackKind kind);
    bool read_end();

    // The list of a getter; a finished read's list is SimList::positions or orientations of
    // the read, left in out().
    bool get(SimList list);
    std::span<const float> out() const { return m_out; }

    bool configure_render(double chart_scale, std::span<const float> frame_directions,
                          std::span<const float> twist_angles);
    // 1 or 0, or -1 when refused.
    int has_render_data();

private:
    void release() override;
    // Rule 6: an operation that ends after destroy fails with its own sentence.
    bool closed_while(std::string_view what);

    sim::YarnSimInit m_init;
    std::optional<sim::GpuYarnSim> m_sim;
    std::optional<sim::ChunkInFlight> m_chunk;
    std::optional<gpu::ReadRequest> m_read;
    sim::ReadbackKind m_read_kind = sim::ReadbackKind::positions;
    std::array<double, k_step_result_values> m_result{};
    std::vector<float> m_out;
};

}  // namespace tesk::page
