// GpuStitchRelax of the page: one fabric settle on its own device, stepped in batches of
// frames (each batch's status read between them, so a settle that has stopped ends early)
// and read back, with the page's rules. Halves as in page_sim.h.
// Thread rule: the page's main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "module/page_instance.h"
#include "net/relax_net.h"
#include "relax/settle.h"

namespace tesk::page {

// frames, displacement, done, converged, mostContacts.
inline constexpr std::size_t k_batch_result_values = 5;

enum class BatchState : std::uint8_t { refused = 0, finished = 1, more = 2 };

class PageRelax final : public PageInstance {
public:
    PageRelax();

    // The net is read before the device is opened.
    bool read_net(std::span<const std::uint8_t> bytes);
    bool build();
    std::uint32_t colours() const { return m_state ? static_cast<std::uint32_t>(m_state->colour_ranges.size()) : 0; }

    bool step_begin(double frames);
    // After each awaited batch: the result, or the next batch started.
    BatchState step_continue();
    const double* batch_result() const { return m_result.data(); }

    bool read_begin();
    bool read_end();
    std::span<const float> out() const { return m_out; }

private:
    void release() override;
    bool start_batch();

    std::optional<relax::RelaxNet> m_net;
    std::unique_ptr<sim::SettleState> m_state;
    std::optional<gpu::ReadRequest> m_read;
    std::uint32_t m_frames_left = 0;
    std::array<double, k_batch_result_values> m_result{};
    std::vector<float> m_out;
};

}  // namespace tesk::page
