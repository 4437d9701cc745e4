// The C interface of yarn_sim_gpu. An instance is named by its address; the binding layer
// (web/tesk/wasm-kernels/yarn-sim-gpu.ts) keeps it, reads the page's values and awaits the
// promises between the halves of each call. A call answering 0 (or a null address) has
// handed its error to the page. Lists come in as (address, length in elements) of module
// memory the caller owns; lists going out stay in the instance until its next call.
#include <cstdint>
#include <string>
#include <string_view>

#include "module/page_relax.h"
#include "module/page_sim.h"

namespace {

using tesk::page::PageInstance;
using tesk::page::PageRelax;
using tesk::page::PageYarnSim;

// Reads a handle back as the object it was made from. Nothing checks the type or whether the
// object still lives, so a call made for one class must only be given handles of that class.
template <typename T>
T& at(std::uint32_t handle) {
    return *reinterpret_cast<T*>(static_cast<std::uintptr_t>(handle));
}

PageInstance& instance(std::uint32_t handle) { return at<PageInstance>(handle); }

// The argument becomes a PageInstance pointer before its address is taken, so calls shared by both
// classes can use the number directly. at<PageYarnSim> and at<PageRelax> read the same number as
// the derived object, which relies on PageInstance sitting at the very start of both.
std::uint32_t handle_of(PageInstance* instance) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance));
}

// Only a view of the caller's memory, so the bytes must stay in place for as long as the view is
// used.
std::string_view text(const char* data, std::uint32_t length) { return {data, length}; }

// Copies the elements, so the caller may reuse its memory afterwards. A null address gives an
// empty list whatever the length, which for the rest scales means their defaults.
template <typename T>
std::vector<T> list(const T* data, std::uint32_t length) {
    return data == nullptr ? std::vector<T>{} : std::vector<T>(data, data + length);
}

std::uint32_t address_of(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

extern "C" {

// ---- both classes ----

std::uint32_t ysg_new_sim() { return handle_of(new PageYarnSim()); }
std::uint32_t ysg_new_relax() { return handle_of(new PageRelax()); }
// Deletes through the virtual destructor, so the right class is torn down from the shared handle.
// The handle must not be used again.
void ysg_free(std::uint32_t h) { delete &instance(h); }

// Answers 0 whatever the reason, since no_adapter does nothing but refuse.
std::uint32_t ysg_no_adapter(std::uint32_t h, const char* reason, std::uint32_t length) {
    return instance(h).no_adapter(text(reason, length));
}
// The tier number is cast without a range test, so the caller has to pass a value of MemoryTier.
std::uint32_t ysg_adapter_found(std::uint32_t h, std::uint32_t adapter, std::uint32_t tier) {
    return instance(h).adapter_found(adapter, static_cast<tesk::sim::MemoryTier>(tier));
}
std::uint32_t ysg_device_answered(std::uint32_t h, std::uint32_t device, const char* refusal,
                                  std::uint32_t refusal_length, const char* name, std::uint32_t name_length,
                                  const char* backend, std::uint32_t backend_length) {
    tesk::gpu::AdapterInfo information;
    information.name = text(name, name_length);
    information.backend = text(backend, backend_length);
    return instance(h).device_answered(device, text(refusal, refusal_length), std::move(information));
}
// When out_of_memory is not zero the message is ignored and a fixed text takes its place.
void ysg_device_error(std::uint32_t h, std::uint32_t out_of_memory, const char* message, std::uint32_t length) {
    instance(h).device_error(out_of_memory != 0, text(message, length));
}
// The first device error's message, or null.
const char* ysg_gpu_error(std::uint32_t h) {
    const auto& error = instance(h).gpu_error();
    return error ? error->message().c_str() : nullptr;
}
// Points into the instance's own string, which is empty until a device has been accepted.
const char* ysg_adapter(std::uint32_t h) { return instance(h).adapter().c_str(); }
std::uint32_t ysg_tier(std::uint32_t h) { return static_cast<std::uint32_t>(instance(h).tier()); }
std::uint32_t ysg_destroy(std::uint32_t h) { return instance(h).destroy(); }

// ---- GpuYarnSim ----

// The init lists, by the binding layer's numbering: 0 positions, 1 radii, 2 kss, 3 kbt,
// 4 friction, 5 tension, 6 linear density, 7 rest scale, 8 rest scale minimum.
void ysg_init_floats(std::uint32_t h, std::uint32_t which, const float* data, std::uint32_t length) {
    tesk::sim::YarnSimInit& init = at<PageYarnSim>(h).pending_init();
    // The place in this array is the list's number, so its order must change together with the
    // numbering in the binding layer.
    std::vector<float>* lists[] = {&init.positions,
                                   &init.radii_per_curve,
                                   &init.kss_per_curve,
                                   &init.kbt_per_curve,
                                   &init.friction_per_curve,
                                   &init.tension_per_curve,
                                   &init.linear_density_per_curve,
                                   &init.rest_scale,
                                   &init.rest_scale_min};
    // A number past the end leaves every list as it was. A repeated number replaces the earlier
    // list.
    if (which < std::size(lists))
        *lists[which] = list(data, length);
}

// Adds the last parts to the pending description and builds from it, so the float lists must have
// been sent through ysg_init_floats first. A list never sent is still empty, and validate_init
// refuses that for the per-yarn lists as soon as there is a yarn.
std::uint32_t ysg_sim_build(std::uint32_t h, std::uint32_t straight, const std::uint32_t* curve_lengths,
                            std::uint32_t curve_lengths_length, const std::uint32_t* pinned,
                            std::uint32_t pinned_length, double k_friction, double mass_inflation) {
    PageYarnSim& sim = at<PageYarnSim>(h);
    tesk::sim::YarnSimInit& init = sim.pending_init();
    init.rest_curvature = straight != 0 ? tesk::sim::RestCurvature::straight : tesk::sim::RestCurvature::baked;
    init.curve_lengths = list(curve_lengths, curve_lengths_length);
    init.pinned_indices = list(pinned, pinned_length);
    init.k_friction = k_friction;
    init.mass_inflation = mass_inflation;
    return sim.build();
}

std::uint32_t ysg_sim_counts(std::uint32_t h, std::uint32_t segments) {
    const PageYarnSim& sim = at<PageYarnSim>(h);
    return segments != 0 ? sim.segment_count() : sim.vertex_count();
}

std::uint32_t ysg_sim_set(std::uint32_t h, std::uint32_t setting, double value) {
    // The bound names the last setting accepted here, so one added after it needs this line
    // changed too. Testing before the cast keeps unknown numbers from becoming a Setting.
    if (setting > static_cast<std::uint32_t>(tesk::sim::Setting::collision_radius_scale))
        return 0;
    return at<PageYarnSim>(h).set(static_cast<tesk::sim::Setting>(setting), value);
}

// The count stays a double, so a fraction or an oversized number reaches step_begin unchanged
// instead of being cut to an integer on the way.
std::uint32_t ysg_sim_step_begin(std::uint32_t h, double steps) { return at<PageYarnSim>(h).step_begin(steps); }
// The eleven result values, or null.
std::uint32_t ysg_sim_step_end(std::uint32_t h) {
    PageYarnSim& sim = at<PageYarnSim>(h);
    // The result is only asked for after step_end has succeeded; on failure the answer is a null
    // address.
    return sim.step_end() ? address_of(sim.step_result()) : 0;
}

// kind: 0 positions, 1 orientations.
std::uint32_t ysg_sim_read_begin(std::uint32_t h, std::uint32_t kind) {
    // Any kind other than 0 reads orientations.
    return at<PageYarnSim>(h).read_begin(kind == 0 ? tesk::sim::ReadbackKind::positions
                                                   : tesk::sim::ReadbackKind::orientations);
}
std::uint32_t ysg_sim_read_end(std::uint32_t h) { return at<PageYarnSim>(h).read_end(); }

// list: tesk::page::SimList.
std::uint32_t ysg_sim_get(std::uint32_t h, std::uint32_t which) {
    // As with the settings, the bound has to follow the last entry of SimList.
    if (which > static_cast<std::uint32_t>(tesk::page::SimList::render_vert_data))
        return 0;
    return at<PageYarnSim>(h).get(static_cast<tesk::page::SimList>(which));
}
// The address and ysg_sim_out_length describe the same list, so both should be fetched before
// another operation refills it.
std::uint32_t ysg_sim_out(std::uint32_t h) { return address_of(at<PageYarnSim>(h).out().data()); }
std::uint32_t ysg_sim_out_length(std::uint32_t h) {
    return static_cast<std::uint32_t>(at<PageYarnSim>(h).out().size());
}

std::uint32_t ysg_sim_configure_render(std::uint32_t h, double chart_scale, const float* normals,
                                       std::uint32_t normals_length, const float* twists, std::uint32_t twists_length) {
    return at<PageYarnSim>(h).configure_render(chart_scale, {normals, normals_length}, {twists, twists_length});
}
std::int32_t ysg_sim_has_render_data(std::uint32_t h) { return at<PageYarnSim>(h).has_render_data(); }

// ---- GpuStitchRelax ----

std::uint32_t ysg_relax_read_net(std::uint32_t h, const std::uint8_t* bytes, std::uint32_t length) {
    return at<PageRelax>(h).read_net({bytes, length});
}
std::uint32_t ysg_relax_build(std::uint32_t h) { return at<PageRelax>(h).build(); }
std::uint32_t ysg_relax_colours(std::uint32_t h) { return at<PageRelax>(h).colours(); }
// Starts the first batch. The caller then repeats ysg_relax_step_continue while it answers 2, and
// reads the result once it answers 1.
std::uint32_t ysg_relax_step_begin(std::uint32_t h, double frames) { return at<PageRelax>(h).step_begin(frames); }
// 0 refused, 1 finished (the five values at ysg_relax_result), 2 another batch started.
std::uint32_t ysg_relax_step_continue(std::uint32_t h) {
    // The enumerators go out as bare numbers, so their values must stay in step with the three
    // listed above.
    return static_cast<std::uint32_t>(at<PageRelax>(h).step_continue());
}
std::uint32_t ysg_relax_result(std::uint32_t h) { return address_of(at<PageRelax>(h).batch_result()); }
std::uint32_t ysg_relax_read_begin(std::uint32_t h) { return at<PageRelax>(h).read_begin(); }
std::uint32_t ysg_relax_read_end(std::uint32_t h) { return at<PageRelax>(h).read_end(); }
std::uint32_t ysg_relax_out(std::uint32_t h) { return address_of(at<PageRelax>(h).out().data()); }
std::uint32_t ysg_relax_out_length(std::uint32_t h) {
    return static_cast<std::uint32_t>(at<PageRelax>(h).out().size());
}
}
