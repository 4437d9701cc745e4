// The device layer's back end in the WebAssembly build: the page's own WebGPU, reached
// through the JS glue of page_glue.h. It only translates; the device layer above has checked
// every call already.
//
// Maps are the page's promises: a map request starts the page's mapAsync at once, the
// binding layer awaits it outside the module, and the device's wait (poll_wait) finds it
// finished, so nothing here blocks. Thread rule: the page's main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "gpu/device.h"
#include "gpu/page/page_glue.h"

namespace tesk::gpu::page {

// The page's limits of an adapter or a device under the engine's names; a limit the page
// does not name keeps the WebGPU default.
Limits read_limits(tesk_gpu_id owner);

// Asks the adapter for a device labelled "yarn-sim" with the given limits, leaving out those
// the page's WebGPU does not name; the binding layer awaits the answer.
void request_device(tesk_gpu_id adapter, const Limits& limits);

// Takes over a device the page granted (its limits are read from it).
std::unique_ptr<Device> adopt_device(tesk_gpu_id device);

}  // namespace tesk::gpu::page
