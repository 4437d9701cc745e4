/*
 * Builds the Vulkan side of buffers, bind group layouts, bind groups and compute pipelines. Each
 * factory first makes an object with null handles, then fills them step by step, so an early fault
 * return drops the only reference and the destructor releases whatever exists by then. Position
 * carries meaning throughout: the index of a binding kind is its binding number in the layout, and
 * the bind group writes the buffer of the same index there. Layouts therefore come before the
 * groups and pipelines that use them. The objects share one DeviceCore, which they hold by
 * reference count because their destructors need its device.
 */
#include "gpu/vulkan/vulkan_objects.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gpu/vulkan/conv.h"

namespace tesk::gpu::vulkan {
namespace {

std::string quoted(const std::string& label) { return "\"" + label + "\""; }

// Non-dispatchable handles are pointers on 64-bit targets and integers elsewhere.
template <typename Handle>
std::uint64_t handle_bits(Handle handle) {
    // The choice has to be made at compile time: static_cast from a pointer to an integer does not
    // compile, so the unused branch must be dropped for pointer handles.
    if constexpr (std::is_pointer_v<Handle>)
        return reinterpret_cast<std::uint64_t>(handle);
    else
        return static_cast<std::uint64_t>(handle);
}

}  // namespace

// ---- VulkanBuffer ----

Result<std::shared_ptr<VulkanBuffer>> VulkanBuffer::create(std::shared_ptr<DeviceCore> core, std::string label,
                                                           std::uint64_t size, BufferUsage usage) {
    // Only map_read decides where the memory lives. Every other usage affects just the Vulkan
    // usage flags and leaves the buffer without a mapping.
    const bool host_visible = has_usage(usage, BufferUsage::map_read);
    return make(std::move(core), std::move(label), size, usage, buffer_usage_flags(usage), host_visible);
}

Result<std::shared_ptr<VulkanBuffer>> VulkanBuffer::create_upload(std::shared_ptr<DeviceCore> core,
                                                                  std::span<const std::byte> bytes) {
    // The device-layer usage is none because the one Vulkan flag needed is passed directly. Asking
    // for host-visible memory is what gives the buffer the mapping that the copy below writes
    // through. The bytes must not be empty, since Vulkan does not allow a buffer of size zero.
    TESK_TRY_ASSIGN(auto buffer, make(std::move(core), "upload", bytes.size(), BufferUsage::none,
                                      VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true));
    // Host writes before the submission that reads them are visible to it.
    std::memcpy(buffer->m_mapped, bytes.data(), bytes.size());
    return buffer;
}

Result<std::shared_ptr<VulkanBuffer>> VulkanBuffer::make(std::shared_ptr<DeviceCore> core, std::string label,
                                                         std::uint64_t size, BufferUsage usage,
                                                         VkBufferUsageFlags flags, bool host_visible) {
    // The core and label are copied, not moved, because the rest of the function still uses them.
    // Vulkan's destroy and free calls ignore null handles, so the destructor can run after a
    // failure at any later step.
    std::shared_ptr<VulkanBuffer> buffer(new VulkanBuffer(core, label, size, usage));
    const VkDevice device = core->device;

    auto info = vk_info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = flags;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(device, &info, nullptr, &buffer->m_buffer);
    if (result != VK_SUCCESS)
        return vulkan_fault("buffer " + quoted(label) + " could not be made", result);
    core->name(VK_OBJECT_TYPE_BUFFER, handle_bits(buffer->m_buffer), label);

    VkMemoryRequirements needs{};
    // The answer depends on the buffer just made: memoryTypeBits has one bit for each memory type
    // it may be bound to, and a type outside that mask cannot be used.
    vkGetBufferMemoryRequirements(device, buffer->m_buffer, &needs);
    // Read-backs prefer cached memory (faster host reads); GPU work prefers device-local.
    const auto type =
        host_visible ? core->memory_type(needs.memoryTypeBits,
                                         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                         VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
                     : core->memory_type(needs.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!type) {
        return Error(ErrorKind::internal, "buffer " + quoted(label) + ": the device has no memory type for it");
    }
    auto allocate = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The allocation takes the size the driver reports, which can be larger than the size asked
    // for because of padding and alignment. The error text below still gives the caller's size.
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex = *type;
    result = vkAllocateMemory(device, &allocate, nullptr, &buffer->m_memory);
    if (result != VK_SUCCESS) {
        return vulkan_fault("buffer " + quoted(label) + ": " + std::to_string(size) + " bytes could not be allocated",
                            result);
    }
    // Each buffer has an allocation of its own, so the offset is zero and no alignment needs
    // working out.
    result = vkBindBufferMemory(device, buffer->m_buffer, buffer->m_memory, 0);
    if (result != VK_SUCCESS)
        return vulkan_fault("buffer " + quoted(label) + ": its memory could not be bound", result);
    if (host_visible) {
        void* mapped = nullptr;
        result = vkMapMemory(device, buffer->m_memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (result != VK_SUCCESS)
            return vulkan_fault("buffer " + quoted(label) + " could not be mapped", result);
        // Set only after the map call succeeded, because the destructor takes a non-null pointer
        // to mean that the memory must be unmapped.
        buffer->m_mapped = static_cast<std::byte*>(mapped);
    }
    return buffer;
}

// The buffer goes before the memory it is bound to. Callers must not let the last reference go
// while submitted work still uses the buffer; the queue's Keepalive holds references for that
// purpose.
VulkanBuffer::~VulkanBuffer() {
    if (m_mapped != nullptr)
        vkUnmapMemory(m_core->device, m_memory);
    vkDestroyBuffer(m_core->device, m_buffer, nullptr);
    vkFreeMemory(m_core->device, m_memory, nullptr);
}

// ---- VulkanBindGroupLayout ----

Result<std::shared_ptr<VulkanBindGroupLayout>> VulkanBindGroupLayout::create(std::shared_ptr<DeviceCore> core,
                                                                             std::string label,
                                                                             std::vector<BindingKind> kinds) {
    std::shared_ptr<VulkanBindGroupLayout> layout(new VulkanBindGroupLayout(core, label, kinds));
    std::vector<VkDescriptorSetLayoutBinding> bindings(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The index in kinds becomes the binding number, so three kinds give bindings 0, 1 and 2.
        // Reordering kinds changes which shader variable each buffer reaches.
        bindings[i].binding = static_cast<std::uint32_t>(i);
        bindings[i].descriptorType = descriptor_type(kinds[i]);
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    auto info = vk_info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    const VkResult result = vkCreateDescriptorSetLayout(core->device, &info, nullptr, &layout->m_layout);
    if (result != VK_SUCCESS)
        return vulkan_fault("bind group layout " + quoted(label) + " could not be made", result);
    core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, handle_bits(layout->m_layout), label);
    return layout;
}

VulkanBindGroupLayout::~VulkanBindGroupLayout() { vkDestroyDescriptorSetLayout(m_core->device, m_layout, nullptr); }

// ---- VulkanBindGroup ----

Result<std::shared_ptr<VulkanBindGroup>> VulkanBindGroup::create(std::shared_ptr<DeviceCore> core, std::string label,
                                                                 const BindGroupLayoutRef& layout,
                                                                 std::vector<BufferRef> buffers) {
    // The group takes its own copies of the layout reference and the buffer references, so the
    // objects its descriptors point at live at least as long as the group.
    std::shared_ptr<VulkanBindGroup> group(new VulkanBindGroup(core, label, layout, buffers));
    const auto& kinds = layout->kinds();
    std::uint32_t uniforms = 0;
    std::uint32_t storages = 0;
    // Anything that is not uniform counts as storage. One uniform and two other kinds give
    // uniforms = 1 and storages = 2, hence two pool sizes; an empty layout gives a single storage
    // size of max(0, 1) = 1.
    for (BindingKind kind : kinds)
        ++(kind == BindingKind::uniform ? uniforms : storages);

    std::vector<VkDescriptorPoolSize> sizes;
    if (uniforms > 0)
        sizes.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uniforms});
    if (storages > 0 || uniforms == 0)  // a pool needs one size even for an empty layout
        sizes.push_back({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, std::max(storages, 1u)});
    auto pool_info = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // The pool serves exactly one set, so its sizes can match the layout exactly and the set never
    // has to be freed by itself: destroying the pool frees it.
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool_info.pPoolSizes = sizes.data();
    VkResult result = vkCreateDescriptorPool(core->device, &pool_info, nullptr, &group->m_pool);
    if (result != VK_SUCCESS)
        return vulkan_fault("bind group " + quoted(label) + " could not be made", result);

    // The cast is unchecked, so the layout must come from this back end. The same holds for the
    // buffers cast below.
    const VkDescriptorSetLayout set_layout = static_cast<const VulkanBindGroupLayout&>(*layout).handle();
    auto allocate = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = group->m_pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &set_layout;
    result = vkAllocateDescriptorSets(core->device, &allocate, &group->m_set);
    if (result != VK_SUCCESS)
        return vulkan_fault("bind group " + quoted(label) + " could not be allocated", result);
    core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET, handle_bits(group->m_set), label);

    // Both vectors get their full size up front because each write stores a pointer into infos.
    // Growing infos inside the loop could move its elements and leave earlier writes pointing at
    // freed memory.
    std::vector<VkDescriptorBufferInfo> infos(kinds.size());
    std::vector<VkWriteDescriptorSet> writes(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Buffer i goes to binding i and is bound from offset 0 to its end. The caller must supply
        // at least one buffer for each kind, as the index is not checked here.
        infos[i] = {static_cast<const VulkanBuffer&>(*group->buffers()[i]).handle(), 0, VK_WHOLE_SIZE};
        writes[i] = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = group->m_set;
        writes[i].dstBinding = static_cast<std::uint32_t>(i);
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = descriptor_type(kinds[i]);
        writes[i].pBufferInfo = &infos[i];
    }
    // The descriptors are written once, before the group is handed out. Vulkan does not allow an
    // ordinary set to be updated while recorded work that binds it is pending, so later changes
    // need a new group.
    vkUpdateDescriptorSets(core->device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return group;
}

VulkanBindGroup::~VulkanBindGroup() { vkDestroyDescriptorPool(m_core->device, m_pool, nullptr); }

// ---- VulkanComputePipeline ----

Result<std::shared_ptr<VulkanComputePipeline>> VulkanComputePipeline::create(std::shared_ptr<DeviceCore> core,
                                                                             std::string label, std::string_view wgsl,
                                                                             std::vector<BindGroupLayoutRef> layouts) {
    const SpirvShader* shader = nullptr;
    // The first catalogue that knows the text wins, so an earlier catalogue hides a later one
    // holding the same WGSL.
    for (const ShaderCatalogue& catalogue : core->options.catalogues) {
        shader = catalogue.find(wgsl);
        if (shader != nullptr)
            break;
    }
    // Checked before any Vulkan object is made, so this fault has nothing to release.
    if (shader == nullptr) {
        return Error(ErrorKind::internal,
                     "compute pipeline " + quoted(label) +
                         ": its WGSL text was not translated to SPIR-V when the program was built");
    }

    std::shared_ptr<VulkanComputePipeline> pipeline(new VulkanComputePipeline(core, label, layouts));
    // The position in this list is the set number the shader uses: layouts[0] describes set 0,
    // layouts[1] set 1.
    std::vector<VkDescriptorSetLayout> set_layouts;
    for (const BindGroupLayoutRef& layout : layouts)
        set_layouts.push_back(static_cast<const VulkanBindGroupLayout&>(*layout).handle());
    auto layout_info = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layout_info.setLayoutCount = static_cast<std::uint32_t>(set_layouts.size());
    layout_info.pSetLayouts = set_layouts.data();
    VkResult result = vkCreatePipelineLayout(core->device, &layout_info, nullptr, &pipeline->m_layout);
    if (result != VK_SUCCESS)
        return vulkan_fault("compute pipeline " + quoted(label) + ": its layout could not be made", result);
    core->name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, handle_bits(pipeline->m_layout), label);

    auto module_info = vk_info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // codeSize counts bytes while the catalogue stores 32-bit words, so 100 words give 400.
    module_info.codeSize = shader->words.size() * sizeof(std::uint32_t);
    module_info.pCode = shader->words.data();
    // The module is a plain local handle that the pipeline object does not own, so no destructor
    // releases it. Any return added between its creation and its destruction has to destroy it
    // first.
    VkShaderModule module = VK_NULL_HANDLE;
    result = vkCreateShaderModule(core->device, &module_info, nullptr, &module);
    if (result != VK_SUCCESS)
        return vulkan_fault("compute pipeline " + quoted(label) + ": its module could not be made", result);
    core->name(VK_OBJECT_TYPE_SHADER_MODULE, handle_bits(module), label);

    auto info = vk_info<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = vk_info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    // The name must match the entry point inside the SPIR-V, whatever the compute function is
    // called in the WGSL text.
    info.stage.pName = "main";
    info.layout = pipeline->m_layout;
    result = vkCreateComputePipelines(core->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->m_pipeline);
    // The module is needed only while the pipeline is being created. Destroying it before the
    // result is checked covers success and failure with one call.
    vkDestroyShaderModule(core->device, module, nullptr);
    if (result != VK_SUCCESS)
        return vulkan_fault("compute pipeline " + quoted(label) + " could not be made", result);
    core->name(VK_OBJECT_TYPE_PIPELINE, handle_bits(pipeline->m_pipeline), label);
    return pipeline;
}

VulkanComputePipeline::~VulkanComputePipeline() {
    vkDestroyPipeline(m_core->device, m_pipeline, nullptr);
    vkDestroyPipelineLayout(m_core->device, m_layout, nullptr);
}

}  // namespace tesk::gpu::vulkan
