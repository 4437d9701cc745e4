// Shared set-up of the tests that run the device layer on a real Vulkan driver: an instance
// whose validation messages are collected (any message fails the test), the engine's and
// the test kernels' SPIR-V, and small helpers for uploads and read-backs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/helpers.h"
#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"

namespace tesk::gpu {

// Generated from tests/kernels/*.wgsl by the build.
ShaderCatalogue test_kernel_catalogue();

namespace testing {

// The text of tests/kernels/<name>.wgsl, as compiled into the test.
std::string_view test_kernel(std::string_view name);

class CollectingSink final : public vulkan::MessageSink {
public:
    void message(std::string_view text) override;
    std::vector<std::string> take();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class VulkanTest : public ::testing::Test {
protected:
    // The options of the instance; a fixture may narrow the recording bounds.
    virtual vulkan::VulkanOptions options();

    void SetUp() override;
    void TearDown() override;

    Device& device() { return *m_opened->device; }
    Queue& queue() { return m_opened->queue(); }
    vulkan::VulkanInstance& instance() { return *m_instance; }

    // Fails the test on a fault (the throw ends the test body).
    template <typename T>
    T must(Result<T> result) {
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
        if (!result.ok())
            throw std::runtime_error(result.error().message());
        return std::move(result).value();
    }
    void must(Result<void> result);

    BufferRef storage_u32(const std::string& label, const std::vector<std::uint32_t>& values);
    // Copies size bytes of the buffer into a fresh staging buffer, submits, reads them back.
    std::vector<std::uint32_t> read_u32s(const BufferRef& buffer, std::uint64_t size);
    std::vector<float> read_f32s(const BufferRef& buffer, std::uint64_t size);

    std::shared_ptr<CollectingSink> m_sink;
    std::unique_ptr<vulkan::VulkanInstance> m_instance;
    std::unique_ptr<OpenedDevice> m_opened;
};

}  // namespace testing
}  // namespace tesk::gpu
