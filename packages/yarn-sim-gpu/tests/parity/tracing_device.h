// Test-only: a device that forwards every call to a real one and writes down what the
// engine did (buffers with their starting bytes, layouts, bind groups, pipelines with their
// WGSL, queue writes, submitted dispatches and copies, and the bytes of every read), so that
// another WebGPU implementation can replay the same work and compare the reads.
#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "gpu/device.h"

namespace tesk::gpu::testing {

// The trace: a JSON list of events, shared by the device and everything made from it.
using Trace = std::shared_ptr<nlohmann::json>;

std::unique_ptr<Device> make_tracing_device(std::unique_ptr<Device> inner, Trace trace);

std::string base64(std::span<const std::byte> bytes);

}  // namespace tesk::gpu::testing
