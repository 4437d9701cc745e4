/*
 * Sets up Vulkan from the instance down to the logical device. The VulkanInstanceImpl constructor
 * makes the VkInstance and, where possible, a messenger that passes validation messages to the
 * sink; request_adapter() then ranks the physical devices and wraps the best in a VulkanAdapter,
 * whose do_request_device() creates the logical device with one compute queue. The handles live in
 * InstanceCore and DeviceCore, passed on by shared pointer, and their destructors tear things down
 * in the order Vulkan needs. A failure to make the instance is kept and reported by
 * request_adapter().
 */
#include "gpu/vulkan/vulkan_instance.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/vulkan/conv.h"
#include "gpu/vulkan/vulkan_core.h"
#include "gpu/vulkan/vulkan_device.h"

namespace tesk::gpu::vulkan {
namespace {

constexpr const char* k_debug_utils = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;

// Validation and performance messages of warning or error severity; of the general ones
// (the loader's notes, such as which layers the environment added) only errors.
VKAPI_ATTR VkBool32 VKAPI_CALL on_validation_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                     VkDebugUtilsMessageTypeFlagsEXT types,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    // True when no bit but the general one is set; a message marked both general and validation is
    // treated as validation.
    const bool general_only =
        (types & ~VkDebugUtilsMessageTypeFlagsEXT(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT)) == 0;
    if (general_only && !(severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT))
        return VK_FALSE;
    // This is the pointer messenger_info() stored. It is not checked for null, so the messenger
    // may be installed only when there is a sink.
    auto* sink = static_cast<MessageSink*>(user);
    std::string text = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? "error" : "warning";
    // The message id is optional in Vulkan; with one the text reads "warning [id]: message",
    // without it "warning: message".
    if (data->pMessageIdName != nullptr)
        text += std::string(" [") + data->pMessageIdName + "]";
    text += ": ";
    text += data->pMessage != nullptr ? data->pMessage : "";
    sink->message(text);
    // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

// Serves twice: chained into vkCreateInstance and for the lasting messenger. The sink goes in as a
// raw pointer, so something else must keep it alive; InstanceCore does.
VkDebugUtilsMessengerCreateInfoEXT messenger_info(MessageSink* sink) {
    auto info = vk_info<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = on_validation_message;
    info.pUserData = sink;
    return info;
}

bool has_instance_extension(const char* name) {
    std::uint32_t count = 0;
    // The first call only asks for the count, the second fills the array. VK_INCOMPLETE, when the
    // list grew in between, is treated like a failure and reads as "not there".
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> extensions(count);
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data()) != VK_SUCCESS)
        return false;
    // Bounded by count rather than the vector's size, because the second call may have written
    // fewer entries.
    return std::any_of(extensions.begin(), extensions.begin() + count,
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// The newest core version both the loader and this code know, at least 1.1.
std::uint32_t instance_api_version() {
    std::uint32_t loader = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion(&loader) != VK_SUCCESS)
        loader = VK_API_VERSION_1_0;
    // A loader newer than 1.3 is held to 1.3, and one at a 1.2 patch release passes through
    // unchanged. A 1.0 loader still leads to a request for 1.1, so a refusal shows up as a failed
    // vkCreateInstance.
    return std::clamp(loader, VK_API_VERSION_1_1, VK_API_VERSION_1_3);
}

// A physical device under consideration. The handle belongs to the VkInstance and needs no
// destroying, so candidates are copied freely.
struct Candidate {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceProperties properties{};
};

std::optional<std::uint32_t> compute_queue_family(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    // The first family with compute wins, whatever else it offers: for transfer, graphics with
    // compute, then compute alone, the answer is 1.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT)
            return i;
    }
    return std::nullopt;
}

// What the adapter tells of itself and its limits.
struct AdapterFacts {
    AdapterInfo info;
    Limits limits;
};

// Reads everything in one query through a pNext chain. The version in base decides which
// structures may be linked, since the driver properties are core from 1.2 and maintenance 4 from
// 1.3.
AdapterFacts adapter_facts(VkPhysicalDevice device, const VkPhysicalDeviceProperties& base) {
    auto properties = vk_info<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    auto maintenance3 =
        vk_info<VkPhysicalDeviceMaintenance3Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    auto maintenance4 =
        vk_info<VkPhysicalDeviceMaintenance4Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES);
    auto driver = vk_info<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    // Later structures are inserted right behind maintenance3. A 1.3 device ends up with
    // properties, maintenance3, maintenance4, driver; a 1.2 device with properties, maintenance3,
    // driver; a 1.1 device with the first two.
    properties.pNext = &maintenance3;
    if (base.apiVersion >= VK_API_VERSION_1_2) {
        driver.pNext = maintenance3.pNext;
        maintenance3.pNext = &driver;
    }
    if (base.apiVersion >= VK_API_VERSION_1_3) {
        maintenance4.pNext = maintenance3.pNext;
        maintenance3.pNext = &maintenance4;
    }
    // Fills the whole chain at once, so all links must be in place before it.
    vkGetPhysicalDeviceProperties2(device, &properties);

    AdapterFacts facts;
    facts.info.name = properties.properties.deviceName;
    facts.info.backend = "Vulkan";
    facts.info.device_type = std::string(device_type_text(properties.properties.deviceType));
    facts.info.vendor_id = properties.properties.vendorID;
    facts.info.device_id = properties.properties.deviceID;
    // The same test as for linking: below 1.2 the driver structure was never filled in.
    if (base.apiVersion >= VK_API_VERSION_1_2) {
        facts.info.driver = driver.driverName;
        // The info text may be empty, and then no trailing space is added to the name.
        if (driver.driverInfo[0] != '\0')
            facts.info.driver += std::string(" ") + driver.driverInfo;
    }
    VulkanLimits vulkan;
    vulkan.core = properties.properties.limits;
    vulkan.max_memory_allocation_size = maintenance3.maxMemoryAllocationSize;
    vulkan.max_per_set_descriptors = maintenance3.maxPerSetDescriptors;
    vulkan.max_buffer_size = base.apiVersion >= VK_API_VERSION_1_3 ? maintenance4.maxBufferSize : 0;
    facts.limits = limits_from_vulkan(vulkan);
    return facts;
}

// Holds the physical device picked by request_adapter(), and a share of the instance core so that
// the VkInstance outlives the adapter.
class VulkanAdapter final : public Adapter {
public:
    VulkanAdapter(std::shared_ptr<InstanceCore> core, const VulkanOptions& options, const Candidate& candidate,
                  AdapterFacts facts)
        : Adapter(std::move(facts.info), facts.limits),
          m_core(std::move(core)),
          m_options(options),
          m_candidate(candidate) {}

protected:
    // Fills a DeviceCore step by step. The core owns the device handle from the moment of
    // creation, so if VulkanDevice::create() fails, releasing the last reference destroys the
    // device.
    Result<std::unique_ptr<Device>> do_request_device(const DeviceRequest& request) override {
        auto core = std::make_shared<DeviceCore>();
        // Must be set before name() is called, which reads the instance's function pointer. It
        // also keeps the VkInstance alive for as long as the device.
        core->instance = m_core;
        core->physical = m_candidate.device;
        core->queue_family = m_candidate.queue_family;
        core->options = m_options;
        vkGetPhysicalDeviceMemoryProperties(m_candidate.device, &core->memory);

        const float priority = 1.0f;
        auto queue_info = vk_info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue_info.queueFamilyIndex = m_candidate.queue_family;
        queue_info.queueCount = 1;
        // Vulkan reads the priority through this pointer during vkCreateDevice, so the local has
        // to live until then.
        queue_info.pQueuePriorities = &priority;
        // Out-of-range shader accesses stay inside their buffer, as WebGPU promises; the
        // translated SPIR-V carries no bounds checks of its own.
        VkPhysicalDeviceFeatures supported{};
        vkGetPhysicalDeviceFeatures(m_candidate.device, &supported);
        VkPhysicalDeviceFeatures features{};
        // Asked for only where the device reports it, because enabling an unsupported feature
        // makes vkCreateDevice fail. All other features stay off.
        features.robustBufferAccess = supported.robustBufferAccess;

        auto info = vk_info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        info.queueCreateInfoCount = 1;
        info.pQueueCreateInfos = &queue_info;
        info.pEnabledFeatures = &features;
        const VkResult result = vkCreateDevice(m_candidate.device, &info, nullptr, &core->device);
        if (result != VK_SUCCESS)
            return Error(ErrorKind::unavailable, "vkCreateDevice failed with " + result_text(result));
        // Index 0 is the single queue requested above. Queues belong to the device and are not
        // destroyed separately.
        vkGetDeviceQueue(core->device, m_candidate.queue_family, 0, &core->queue);
        core->name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(core->device), request.label);

        TESK_TRY_ASSIGN(auto device, VulkanDevice::create(std::move(core), request.limits));
        return std::unique_ptr<Device>(std::move(device));
    }

private:
    std::shared_ptr<InstanceCore> m_core;
    VulkanOptions m_options;
    Candidate m_candidate;
};

// Either fully set up with m_core in place, or failed with m_core null and the reason in
// m_failure.
class VulkanInstanceImpl final : public VulkanInstance {
public:
    explicit VulkanInstanceImpl(VulkanOptions options) : m_options(std::move(options)) {
        auto core = std::make_shared<InstanceCore>();
        // The core's own share of the sink keeps the messenger's raw pointer valid for as long as
        // the messenger exists, even after this object is gone.
        core->sink = m_options.sink;
        auto app = vk_info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.pApplicationName = "yarn-sim";
        app.pEngineName = "tesk";
        app.apiVersion = instance_api_version();

        std::vector<const char*> extensions;
        const bool debug_utils = has_instance_extension(k_debug_utils);
        if (debug_utils)
            extensions.push_back(k_debug_utils);
        // Built even when there is no sink, but used below only when there is one. It has to
        // outlive vkCreateInstance, which may read it through pNext.
        VkDebugUtilsMessengerCreateInfoEXT messenger = messenger_info(core->sink.get());

        auto info = vk_info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        info.pApplicationInfo = &app;
        info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        // Also catches what the layers say while the instance is made.
        if (debug_utils && core->sink)
            info.pNext = &messenger;
        const VkResult result = vkCreateInstance(&info, nullptr, &core->instance);
        // Returning here leaves m_core null, which is how request_adapter() recognises the
        // failure. The local core has no messenger to destroy.
        if (result != VK_SUCCESS) {
            m_failure = "the Vulkan instance could not be made: " + result_text(result);
            return;
        }
        if (debug_utils) {
            // Extension functions have to be looked up at run time. This one is fetched without
            // regard to the sink, so objects get names for other debugging tools too.
            core->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
                vkGetInstanceProcAddr(core->instance, "vkSetDebugUtilsObjectNameEXT"));
        }
        if (debug_utils && core->sink) {
            auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(core->instance, "vkCreateDebugUtilsMessengerEXT"));
            // Failing to get a messenger is not fatal: the instance works on, and
            // captures_messages() answers false.
            if (create != nullptr && create(core->instance, &messenger, nullptr, &core->messenger) == VK_SUCCESS)
                m_captures = true;
        }
        // Published last, once the core is complete.
        m_core = std::move(core);
    }

    bool captures_messages() const override { return m_captures; }

    Result<std::unique_ptr<Adapter>> request_adapter(const AdapterRequest& request) override {
        if (!m_core)
            return Error(ErrorKind::unavailable, m_failure);
        std::uint32_t count = 0;
        // The usual count-then-fill pair. VK_INCOMPLETE is accepted here, since the devices that
        // were listed are enough to choose from.
        VkResult result = vkEnumeratePhysicalDevices(m_core->instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        if (result == VK_SUCCESS || result == VK_INCOMPLETE)
            result = vkEnumeratePhysicalDevices(m_core->instance, &count, devices.data());
        if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
            return Error(ErrorKind::unavailable, "the Vulkan devices could not be listed: " + result_text(result));
        }
        // The second call may report fewer devices than the first, so the unused tail is cut off.
        devices.resize(count);

        std::optional<Candidate> best;
        int best_rank = 0;
        for (VkPhysicalDevice device : devices) {
            Candidate candidate{device, 0, {}};
            vkGetPhysicalDeviceProperties(device, &candidate.properties);
            const auto family = compute_queue_family(device);
            // Version 1.1 is the floor because adapter_facts() calls
            // vkGetPhysicalDeviceProperties2 and reads the maintenance 3 limits, both core since
            // then.
            if (candidate.properties.apiVersion < VK_API_VERSION_1_1 || !family)
                continue;
            // A fallback request admits software devices only, whatever the power preference.
            if (request.force_fallback_adapter && candidate.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
                continue;
            candidate.queue_family = *family;
            const int rank = device_type_rank(candidate.properties.deviceType, request.power);
            // Strictly lower, so the first device listed wins a tie: ranks 1, 0, 0 choose the
            // second device.
            if (!best || rank < best_rank) {
                best = candidate;
                best_rank = rank;
            }
        }
        if (!best) {
            return Error(ErrorKind::unavailable, devices.empty()
                                                     ? "no Vulkan device was found"
                                                     : "no Vulkan 1.1 device with a compute queue was found");
        }
        // The detailed facts are queried for the chosen device alone.
        return std::unique_ptr<Adapter>(
            std::make_unique<VulkanAdapter>(m_core, m_options, *best, adapter_facts(best->device, best->properties)));
    }

private:
    VulkanOptions m_options;
    // Null when the constructor failed; shared with every adapter made here.
    std::shared_ptr<InstanceCore> m_core;
    std::string m_failure;
    bool m_captures = false;
};

}  // namespace

// ---- cores ----

InstanceCore::~InstanceCore() {
    // The messenger is a child of the instance and must go first, while its destroy function can
    // still be looked up. The sink member is released only after this body, so it is still there
    // for messages from both calls.
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr)
            destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE)
        vkDestroyInstance(instance, nullptr);
}

DeviceCore::~DeviceCore() {
    if (device != VK_NULL_HANDLE) {
        // A device may not be destroyed while its queue still runs work. The instance reference is
        // dropped after this body, so the VkInstance outlasts the device.
        vkDeviceWaitIdle(device);
        vkDestroyDevice(device, nullptr);
    }
}

void DeviceCore::name(VkObjectType type, std::uint64_t handle, const std::string& label) const {
    if (instance->set_object_name == nullptr || device == VK_NULL_HANDLE)
        return;
    // The label is passed by pointer and only has to last for the call below.
    auto info = vk_info<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = label.c_str();
    instance->set_object_name(device, &info);
}

std::optional<std::uint32_t> DeviceCore::memory_type(std::uint32_t allowed_types, VkMemoryPropertyFlags required,
                                                     VkMemoryPropertyFlags preferred) const {
    std::optional<std::uint32_t> fallback;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        // Bit i of allowed_types stands for memory type i, and every required flag must be
        // present.
        if (!(allowed_types & (1u << i)) || (flags & required) != required)
            continue;
        // With allowed_types 0b110, type 0 is skipped; if type 1 has just the required flags it
        // becomes the fallback, and if type 2 has the preferred ones too, 2 is returned. With no
        // preferred flags the first qualifying type is returned at once.
        if ((flags & preferred) == preferred)
            return i;
        if (!fallback)
            fallback = i;
    }
    return fallback;
}

// Uses the internal kind, unlike the unavailable kind that instance, adapter and device creation
// report here.
Error vulkan_fault(const std::string& what, VkResult result) {
    return Error(ErrorKind::internal, what + ": " + result_text(result));
}

// Returns an object even when Vulkan could not be started; the failure surfaces at the first
// request_adapter().
std::unique_ptr<VulkanInstance> make_vulkan_instance(VulkanOptions options) {
    return std::make_unique<VulkanInstanceImpl>(std::move(options));
}

// The default entry: options as they come, plus the engine's shader catalogue.
std::unique_ptr<Instance> make_instance() {
    VulkanOptions options;
    options.catalogues.push_back(engine_shader_catalogue());
    return make_vulkan_instance(std::move(options));
}

}  // namespace tesk::gpu::vulkan
