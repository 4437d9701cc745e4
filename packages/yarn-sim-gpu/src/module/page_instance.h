// What the module's two classes share: opening their own device on the page's WebGPU in
// steps the binding layer resumes from its promises, the device-error watch, and the rules
// every call meets in order (a reported device error or an earlier fault answers everything;
// a destroyed instance refuses; one asynchronous operation at a time).
//
// A call that is refused answers false after handing its error to the page (page_report.h).
// Thread rule: the page's main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/sim_result.h"
#include "gpu/open_device.h"
#include "gpu/page/page_glue.h"

namespace tesk::page {

// The sentences of one class.
struct InstanceTexts {
    std::string_view used_after_close;  // "The simulation was used after it was closed."
    std::string_view closed_twice;      // "The simulation was closed twice."
    std::string_view busy;              // "{} was asked for while a step or a read was still running."
    std::string_view watch_name;        // the device-error watch's name on the console
};

// The engine's package name, which its console lines begin with.
inline constexpr std::string_view k_package_name = "yarn-sim-gpu";

class PageInstance {
public:
    explicit PageInstance(const InstanceTexts& texts) : m_texts(texts) {}
    virtual ~PageInstance() = default;
    PageInstance(const PageInstance&) = delete;
    PageInstance& operator=(const PageInstance&) = delete;

    // Opening, in the order the binding layer meets the promises.
    bool no_adapter(std::string_view reason);
    // Checks the adapter for the tier and starts the device request.
    bool adapter_found(tesk_gpu_id adapter, sim::MemoryTier tier);
    // The device granted (refusal empty) or the request's refusal.
    bool device_answered(tesk_gpu_id device, std::string_view refusal, gpu::AdapterInfo information);

    // The device-error watch: keeps the first error and writes each to the console.
    void device_error(bool out_of_memory, std::string_view text);
    const std::optional<sim::SimError>& gpu_error() const { return m_gpu_error; }

    const std::string& adapter() const { return m_adapter; }
    sim::MemoryTier tier() const { return m_tier; }

    // Ends the instance and its device; a second call is refused.
    bool destroy();

protected:
    // Rules 2 and 3: a device error or a fault, then a destroyed instance.
    bool check_usable();
    // Rule 4; what names the call ("A step").
    bool check_idle(std::string_view what);
    bool refuse(const sim::SimError& error);
    // A refusal is handed on; a fault is written to the console as a panic and answers every
    // later call.
    bool fail(const sim::SimFailure& failure);

    bool destroyed() const { return m_destroyed; }
    bool busy() const { return m_busy; }
    void set_busy(bool busy) { m_busy = busy; }
    gpu::OpenedDevice& opened() { return *m_opened; }
    std::optional<gpu::OpenedDevice> take_opened();

    // Releases what the subclass built on the device; called once by destroy.
    virtual void release() = 0;

private:
    InstanceTexts m_texts;
    std::optional<gpu::OpenedDevice> m_opened;
    std::optional<sim::SimError> m_gpu_error;
    std::optional<sim::SimError> m_fault;
    std::string m_adapter;
    sim::MemoryTier m_tier = sim::MemoryTier::default_tier;
    bool m_destroyed = false;
    bool m_busy = false;
};

// "{} is {}; it must be a whole number of zero or more." when the value is not one that
// fits 32 bits; "{} is {}; it must be a finite number." for the other numbers.
std::optional<sim::SimError> check_count(std::string_view name, double value);
std::optional<sim::SimError> check_finite(std::string_view name, double value);

}  // namespace tesk::page
