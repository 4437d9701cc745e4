/*
 * Checks the plain conversions between Vulkan's values and the library's own: device limits into
 * Limits, usages and binding kinds into Vulkan flags and types, device types into a rank, and a
 * result code into its text. The tests create no Vulkan instance or device; they feed in constants
 * and compare what comes out. Where one limit is drawn from several Vulkan fields, those fields
 * get different numbers, so that picking the wrong one fails.
 */
#include <gtest/gtest.h>

#include "gpu/vulkan/conv.h"

namespace tesk::gpu::vulkan {
namespace {

TEST(VulkanConv, LimitsTakeTheirVulkanCounterparts) {
    VulkanLimits v;
    VkPhysicalDeviceLimits& c = v.core;
    c.maxStorageBufferRange = 134217728;
    c.maxPerStageDescriptorStorageBuffers = 30;
    // For storage buffers the set limit is the smaller (24 against 30), for uniform buffers the
    // stage limit is (15 against 90), so the minimum is tried in both directions.
    c.maxDescriptorSetStorageBuffers = 24;
    c.maxPerStageDescriptorUniformBuffers = 15;
    c.maxDescriptorSetUniformBuffers = 90;
    c.maxUniformBufferRange = 65536;
    c.maxBoundDescriptorSets = 8;
    c.maxComputeSharedMemorySize = 32768;
    c.maxComputeWorkGroupInvocations = 1024;
    c.maxComputeWorkGroupSize[0] = 1024;
    c.maxComputeWorkGroupSize[1] = 512;
    c.maxComputeWorkGroupSize[2] = 64;
    c.maxComputeWorkGroupCount[0] = 65535;
    c.maxComputeWorkGroupCount[1] = 70000;
    c.maxComputeWorkGroupCount[2] = 65534;
    c.minUniformBufferOffsetAlignment = 16;
    c.minStorageBufferOffsetAlignment = 32;
    v.max_memory_allocation_size = 2147483648;
    v.max_per_set_descriptors = 1024;
    // Zero stands for no stated buffer size limit: the result then falls back to
    // max_memory_allocation_size, not to zero.
    v.max_buffer_size = 0;

    Limits l = limits_from_vulkan(v);
    EXPECT_EQ(l.max_storage_buffer_binding_size, 134217728u);
    EXPECT_EQ(l.max_buffer_size, 2147483648u);
    EXPECT_EQ(l.max_storage_buffers_per_shader_stage, 24u);  // the smaller of stage and set
    EXPECT_EQ(l.max_uniform_buffers_per_shader_stage, 15u);
    EXPECT_EQ(l.max_uniform_buffer_binding_size, 65536u);
    EXPECT_EQ(l.max_bind_groups, 8u);
    EXPECT_EQ(l.max_bindings_per_bind_group, 1024u);
    EXPECT_EQ(l.max_compute_workgroup_storage_size, 32768u);
    EXPECT_EQ(l.max_compute_invocations_per_workgroup, 1024u);
    EXPECT_EQ(l.max_compute_workgroup_size_x, 1024u);
    EXPECT_EQ(l.max_compute_workgroup_size_y, 512u);
    EXPECT_EQ(l.max_compute_workgroup_size_z, 64u);
    EXPECT_EQ(l.max_compute_workgroups_per_dimension, 65534u);  // the smallest dimension
    EXPECT_EQ(l.min_uniform_buffer_offset_alignment, 16u);
    EXPECT_EQ(l.min_storage_buffer_offset_alignment, 32u);

    v.max_buffer_size = 1073741824;  // maintenance 4 lowers the buffer size
    EXPECT_EQ(limits_from_vulkan(v).max_buffer_size, 1073741824u);
}

TEST(VulkanConv, UsagesAndBindingKinds) {
    // The transfer destination bit appears although copy_dst was not asked for; Vulkan requires it
    // on any buffer that a fill or copy command writes.
    EXPECT_EQ(buffer_usage_flags(BufferUsage::storage | BufferUsage::copy_src),
              VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                 VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(buffer_usage_flags(BufferUsage::uniform | BufferUsage::copy_dst),
              VkBufferUsageFlags(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    // map_read adds no flag, since in Vulkan host access depends on the memory type and not on the
    // buffer's usage.
    EXPECT_EQ(buffer_usage_flags(BufferUsage::map_read | BufferUsage::copy_dst),
              VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(descriptor_type(BindingKind::uniform), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(descriptor_type(BindingKind::storage), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(descriptor_type(BindingKind::read_only_storage), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
}

TEST(VulkanConv, HighPerformancePrefersDiscreteAndSoftwareLast) {
    // A lower rank is the better one, so the chain of strict comparisons below fixes the full
    // order of the four types.
    const auto rank = [](VkPhysicalDeviceType t) { return device_type_rank(t, PowerPreference::high_performance); };
    EXPECT_LT(rank(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU));
    EXPECT_LT(rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), rank(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU));
    EXPECT_LT(rank(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), rank(VK_PHYSICAL_DEVICE_TYPE_CPU));
    EXPECT_LT(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, PowerPreference::low_power),
              device_type_rank(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, PowerPreference::low_power));
    EXPECT_EQ(result_text(VK_ERROR_DEVICE_LOST), "VK_ERROR_DEVICE_LOST");
}

}  // namespace
}  // namespace tesk::gpu::vulkan
