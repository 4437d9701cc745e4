/*
 * Gives each test its own Vulkan instance and device and turns collected validation messages into
 * test failures. SetUp creates the sink first and hands it to the instance through the options;
 * messages gather there under a lock until TearDown has destroyed the device and the instance,
 * then drains them. The upload and read-back helpers pass their steps through must, which records
 * a failure and throws, so the test body stops at the first step that failed.
 */
#include "vulkan_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_kernels.h"

namespace tesk::gpu::testing {

std::string_view test_kernel(std::string_view name) {
    const auto all = kernels::all();
    const auto found = std::find_if(all.begin(), all.end(), [&](const EmbeddedText& k) { return k.name == name; });
    if (found == all.end()) {
        // This failure is not fatal: the test goes on with an empty text.
        ADD_FAILURE() << "no test kernel " << name;
        return {};
    }
    return found->text;
}

void CollectingSink::message(std::string_view text) {
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(text);
}

std::vector<std::string> CollectingSink::take() {
    std::lock_guard lock(m_mutex);
    // Taking empties the list, so a second call returns just what arrived in between.
    return std::exchange(m_messages, {});
}

vulkan::VulkanOptions VulkanTest::options() {
    vulkan::VulkanOptions options;
    options.catalogues = {engine_shader_catalogue(), test_kernel_catalogue()};
    return options;
}

void VulkanTest::SetUp() {
    m_sink = std::make_shared<CollectingSink>();
    vulkan::VulkanOptions chosen = options();
    // Set after options() has run, so a fixture's override cannot leave the sink out.
    chosen.sink = m_sink;
    m_instance = vulkan::make_vulkan_instance(std::move(chosen));
    // CTest runs these tests with the validation layers on; then their messages must reach us.
    if (std::getenv("TESK_EXPECT_VALIDATION") != nullptr) {
        ASSERT_TRUE(m_instance->captures_messages()) << "the validation layers' messages are not captured";
    }
    auto opened = open_device_at_tier(*m_instance, sim::MemoryTier::default_tier);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    m_opened = std::make_unique<OpenedDevice>(std::move(opened).value());
}

void VulkanTest::TearDown() {
    // The device goes before the instance it was opened on, and both before take(), so messages
    // raised while they are destroyed count too.
    m_opened.reset();
    m_instance.reset();
    for (const std::string& message : m_sink->take())
        ADD_FAILURE() << "Vulkan validation: " << message;
}

void VulkanTest::must(Result<void> result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    if (!result.ok())
        throw std::runtime_error(result.error().message());
}

BufferRef VulkanTest::storage_u32(const std::string& label, const std::vector<std::uint32_t>& values) {
    return must(storage_buffer_init(device(), label, std::span(values)));
}

std::vector<std::uint32_t> VulkanTest::read_u32s(const BufferRef& buffer, std::uint64_t size) {
    const BufferRef staging = must(staging_buffer(device(), "staging", size));
    auto encoder = must(device().create_command_encoder("read"));
    must(encoder->copy_buffer_to_buffer(buffer, 0, staging, 0, size));
    must(submit_one(queue(), must(encoder->finish())));
    auto read = wait_for_read(device(), read_u32(start_read(device(), staging, size, "staging")));
    // Unlike the steps above, a failed read does not throw: it is recorded and yields an empty
    // vector.
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message());
    return read.ok() ? std::move(read).value() : std::vector<std::uint32_t>{};
}

std::vector<float> VulkanTest::read_f32s(const BufferRef& buffer, std::uint64_t size) {
    std::vector<float> values;
    for (std::uint32_t bits : read_u32s(buffer, size)) {
        float value;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not
        // 1065353216.0.
        std::memcpy(&value, &bits, 4);
        values.push_back(value);
    }
    return values;
}

}  // namespace tesk::gpu::testing
