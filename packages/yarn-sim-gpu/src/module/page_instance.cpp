/*
 * Carries an instance from adapter to accepted device and decides what later calls may do. The
 * opening steps store the tier, the adapter text and the device, which a subclass can take over.
 * Errors end in refuse, which reports and answers false, so a caller can return the result
 * directly. The first device error and the latest fault are kept, and check_usable answers with
 * them before it looks at whether the instance was destroyed.
 */
#include "module/page_instance.h"

#include <cmath>
#include <utility>

#include "gpu/page/page_device.h"
#include "module/page_report.h"
#include "tesk/number_text.h"
#include "tiers/adapter_check.h"

namespace tesk::page {

bool PageInstance::no_adapter(std::string_view reason) { return refuse(sim::no_adapter_reason(reason)); }

bool PageInstance::adapter_found(tesk_gpu_id adapter, sim::MemoryTier tier) {
    // Stored before the check because device_answered needs the same tier later.
    m_tier = tier;
    if (auto refusal = sim::check_adapter_for_tier(gpu::page::read_limits(adapter), tier))
        return refuse(*refusal);
    gpu::page::request_device(adapter, sim::tier_limits(tier));
    return true;
}

bool PageInstance::device_answered(tesk_gpu_id device, std::string_view refusal, gpu::AdapterInfo information) {
    // A device number of 0 counts as a refusal even when the refusal text is empty.
    Result<std::unique_ptr<gpu::Device>> answer =
        refusal.empty() && device != 0
            ? Result<std::unique_ptr<gpu::Device>>(gpu::page::adopt_device(device))
            : Result<std::unique_ptr<gpu::Device>>(Error(ErrorKind::unavailable, std::string(refusal)));
    auto opened = gpu::accept_device(std::move(answer), std::move(information), m_tier);
    if (!opened.ok())
        return fail(opened.error());
    m_adapter = gpu::adapter_text(opened.value().information);
    m_opened = std::move(opened).value();
    return true;
}

void PageInstance::device_error(bool out_of_memory, std::string_view text) {
    const sim::SimError error = sim::device_error(m_adapter, out_of_memory ? "Out of Memory" : text);
    log_line(std::string(m_texts.watch_name) + ": " + error.message());
    // Later errors are often consequences of the first, so only the first is kept.
    if (!m_gpu_error)
        m_gpu_error = error;
}

bool PageInstance::destroy() {
    if (m_destroyed)
        return refuse(sim::plain_error(std::string(m_texts.closed_twice)));
    // Set before release, so the instance already counts as closed while the subclass lets go. The
    // device goes last because what release frees was built on it.
    m_destroyed = true;
    release();
    m_opened.reset();
    return true;
}

bool PageInstance::check_usable() {
    if (m_gpu_error)
        return refuse(*m_gpu_error);
    if (m_fault)
        return refuse(*m_fault);
    if (m_destroyed)
        return refuse(sim::plain_error(std::string(m_texts.used_after_close)));
    return true;
}

bool PageInstance::check_idle(std::string_view what) {
    if (!m_busy)
        return true;
    std::string sentence(m_texts.busy);
    // Relies on the busy sentence containing "{}"; without it find gives npos and replace throws.
    sentence.replace(sentence.find("{}"), 2, what);
    return refuse(sim::plain_error(std::move(sentence)));
}

bool PageInstance::refuse(const sim::SimError& error) {
    report(error);
    return false;
}

bool PageInstance::fail(const sim::SimFailure& failure) {
    if (!failure.is_fault())
        return refuse(failure.refusal());
    log_line(std::string(k_package_name) + " panicked: " + failure.message());
    // Kept so that check_usable repeats it on every later call.
    m_fault = sim::plain_error(failure.message());
    return refuse(*m_fault);
}

std::optional<gpu::OpenedDevice> PageInstance::take_opened() {
    std::optional<gpu::OpenedDevice> opened = std::move(m_opened);
    // A moved-from optional still holds a value, so it is emptied by hand.
    m_opened.reset();
    return opened;
}

std::optional<sim::SimError> check_count(std::string_view name, double value) {
    // NaN fails the comparisons, and 4294967295 is the largest 32-bit count; 2.5 fails the floor
    // test.
    if (value >= 0 && value <= 4294967295.0 && std::floor(value) == value)
        return std::nullopt;
    return sim::plain_error(std::string(name) + " is " + plain_decimal(value) +
                            "; it must be a whole number of zero or more.");
}

std::optional<sim::SimError> check_finite(std::string_view name, double value) {
    if (std::isfinite(value))
        return std::nullopt;
    return sim::plain_error(std::string(name) + " is " + plain_decimal(value) + "; it must be a finite number.");
}

}  // namespace tesk::page
