// The device layer's Vulkan back end: the entry point that makes a GPU instance.
//
// Pipelines come from SPIR-V translated at build time and looked up by exact WGSL text in
// the catalogues given here. Work is recorded into command buffers of a bounded number of
// commands; long recordings are handed to the queue in parts and only a bounded number of
// submissions is in flight, so one request cannot exhaust memory however much it records.
//
// Thread rule: an instance, and the adapters and devices it makes, belong to the thread
// that uses them; separate instances may live on separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gpu/device.h"
#include "gpu/shader_catalogue.h"

namespace tesk::gpu::vulkan {

// Receives the messages of the Vulkan validation layers (warnings and errors) when they are
// enabled in the environment (VK_INSTANCE_LAYERS). Called on the thread that made the call
// the message is about.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void message(std::string_view text) = 0;
};

struct VulkanOptions {
    // Where compute_pipeline finds SPIR-V, searched in order.
    std::vector<ShaderCatalogue> catalogues;
    // Optional; without it no messenger is installed.
    std::shared_ptr<MessageSink> sink;
    // Dispatches and copies per command buffer before the next one begins.
    std::uint32_t commands_per_buffer = 1024;
    // Finished command buffers an open recording keeps before it hands them to the queue.
    std::uint32_t buffers_per_hand_over = 4;
    // Submissions the queue lets run before it waits for the oldest.
    std::uint32_t submissions_in_flight = 8;
};

class VulkanInstance : public Instance {
public:
    virtual ~VulkanInstance() = default;
    // Whether the sink of the options was hooked to the validation layers' messages.
    virtual bool captures_messages() const = 0;
};

// A fresh instance with the loader's defaults and its environment overrides
// (VK_ICD_FILENAMES, VK_INSTANCE_LAYERS). Never fails: a missing driver shows as the
// reason of the adapter request.
std::unique_ptr<VulkanInstance> make_vulkan_instance(VulkanOptions options);

// The instance the engine uses: its own shader catalogue, default bounds, no sink.
std::unique_ptr<Instance> make_instance();

}  // namespace tesk::gpu::vulkan
