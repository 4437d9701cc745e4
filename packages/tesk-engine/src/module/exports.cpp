// The C interface of tesk_engine. Lists come in as (address, length in elements) in module
// memory; the module takes them over and frees them. A refused input traps (an exception in
// the page) after writing its sentence to standard error, as the page validates its inputs
// and a refusal here means a fault.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "settle/rk4_settle.h"
#include "yarn/cpu_yarn_sim.h"

namespace {

using tesk::engine::Rk4Settle;

// Callers go on to use value() right after their ok() check, which holds because this function
// does not return.
[[noreturn]] void refuse(const tesk::Error& error) {
    std::fprintf(stderr, "tesk_engine: %s\n", error.message().c_str());
    __builtin_trap();
}

// Frees a list handed over by the page when the call ends.
template <typename T>
struct Owned {
    // Must come from the module's malloc family, since the destructor passes it to free. A null
    // address is harmless there. Do not copy an Owned: both copies would free the same list.
    T* data;
    std::uint32_t length;
    ~Owned() { std::free(data); }
    // The span borrows the list and is dead once this Owned goes out of scope.
    std::span<const T> view() const { return {data, length}; }
};

// A yarn simulation with the record its last chunk answered: steps completed, total steps,
// energy, largest displacement, converged (0/1), vertices, segments, contact pairs.
struct YarnHandle {
    tesk::engine::CpuYarnSim sim;
    // Kept in the handle so that its address outlives the call that fills it. It holds zeros until
    // the first chunk, and each later chunk overwrites it.
    double chunk_result[8] = {};
};

// A handle is the object's address as a 32-bit number. It is not checked, so it must come from
// create_yarn_sim and must not have been passed to yarn_sim_free yet.
YarnHandle& yarn(std::uint32_t handle) { return *reinterpret_cast<YarnHandle*>(static_cast<std::uintptr_t>(handle)); }

// A list handed out: fresh module memory the binding layer copies and frees; its length in
// elements goes to *length.
float* hand_out(const std::vector<float>& list, std::uint32_t* length) {
    // The minimum of 4 bytes covers the empty list: malloc(0) may answer null, which the next test
    // would report as running out of memory. Three values ask for 12 bytes.
    auto* out = static_cast<float*>(std::malloc(std::max<std::size_t>(4, list.size() * sizeof(float))));
    if (out == nullptr)
        refuse(tesk::Error(tesk::ErrorKind::invalid_input,
                           "out of memory for a list of " + std::to_string(list.size()) + " values"));
    std::copy(list.begin(), list.end(), out);
    *length = static_cast<std::uint32_t>(list.size());
    return out;
}

}  // namespace

extern "C" {

// Start-up: the page's optional thread stack size, kept for threads the module may start
// (no call starts one today). The binding layer has checked that it is a multiple of 64 KiB.
std::uint32_t tesk_engine_thread_stack_size = 0;
void tesk_engine_start(std::uint32_t thread_stack_size) { tesk_engine_thread_stack_size = thread_stack_size; }

// Takes over the seven lists and answers a handle for solver_step and free_solver. The lists live
// until the function returns, which is long enough because Rk4Settle::create copies what it needs
// and drops its spans.
std::uint32_t create_solver(std::uint32_t node_count, std::uint8_t* fixed, std::uint32_t fixed_len, double* springs,
                            std::uint32_t springs_len, std::uint32_t* sub_quads, std::uint32_t sub_quads_len,
                            double* rest_areas, std::uint32_t rest_areas_len, std::uint32_t* struts,
                            std::uint32_t struts_len, double* rest_bends, std::uint32_t rest_bends_len, double* guards,
                            std::uint32_t guards_len, double k_stretch, double k_shear, double k_wale, double k_area,
                            double k_bend, double k_radial, double radial_guard_ratio, double h_max,
                            std::uint32_t substeps, double stitch_width, double row_height) {
    // The lists get their owners before anything else happens, so a normal return frees each one.
    // A refusal traps instead and runs no destructors.
    const Owned<std::uint8_t> fixed_list{fixed, fixed_len};
    const Owned<double> spring_list{springs, springs_len}, area_list{rest_areas, rest_areas_len},
        bend_list{rest_bends, rest_bends_len}, guard_list{guards, guards_len};
    const Owned<std::uint32_t> quad_list{sub_quads, sub_quads_len}, strut_list{struts, struts_len};
    // The values are matched to the fields of SettleInputs by position. Many neighbours are plain
    // doubles, so two swapped ones would still compile; keep this order equal to the struct's.
    tesk::engine::SettleInputs inputs{node_count,
                                      fixed_list.view(),
                                      spring_list.view(),
                                      quad_list.view(),
                                      area_list.view(),
                                      strut_list.view(),
                                      bend_list.view(),
                                      guard_list.view(),
                                      k_stretch,
                                      k_shear,
                                      k_wale,
                                      k_area,
                                      k_bend,
                                      k_radial,
                                      radial_guard_ratio,
                                      h_max,
                                      substeps,
                                      stitch_width,
                                      row_height};
    auto solver = Rk4Settle::create(inputs);
    if (!solver.ok())
        refuse(solver.error());
    // The solver is moved out of the result onto the heap, where it stays at one address until
    // free_solver deletes it.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(new Rk4Settle(std::move(solver).value())));
}

// Positions stay the page's: the binding layer copies them in and back out.
double solver_step(std::uint32_t handle, double* positions, std::uint32_t length) {
    // The handle must be a live one from create_solver; a yarn handle would be read as the wrong
    // type without notice.
    auto* solver = reinterpret_cast<Rk4Settle*>(static_cast<std::uintptr_t>(handle));
    // The span covers the caller's array directly, so the step writes its result there. The length
    // must be three times the node count, for example 30 for 10 nodes. The answer is a squared
    // distance: a largest move of 0.1 comes back as 0.01.
    auto moved = solver->step(std::span<double>(positions, length));
    if (!moved.ok())
        refuse(moved.error());
    return moved.value();
}

// A handle of 0 becomes a null pointer, which delete ignores. Any other value must be a solver
// that has not been freed.
void free_solver(std::uint32_t handle) { delete reinterpret_cast<Rk4Settle*>(static_cast<std::uintptr_t>(handle)); }

// Follows the same steps as create_solver: own the lists, view them, create, move the result to
// the heap. The lists are freed on return, so the simulation must not rely on these spans after
// create.
std::uint32_t create_yarn_sim(float* positions, std::uint32_t positions_len, std::uint32_t* curve_lengths,
                              std::uint32_t curve_lengths_len, float* radii, std::uint32_t radii_len, float* kss,
                              std::uint32_t kss_len, float* kbt, std::uint32_t kbt_len, float k_friction,
                              float* friction, std::uint32_t friction_len, std::uint32_t* pinned,
                              std::uint32_t pinned_len, float* tension, std::uint32_t tension_len, float* density,
                              std::uint32_t density_len, float mass_inflation, float* rest_scale,
                              std::uint32_t rest_scale_len) {
    const Owned<float> position_list{positions, positions_len}, radius_list{radii, radii_len}, kss_list{kss, kss_len},
        kbt_list{kbt, kbt_len}, friction_list{friction, friction_len}, tension_list{tension, tension_len},
        density_list{density, density_len}, rest_scale_list{rest_scale, rest_scale_len};
    const Owned<std::uint32_t> curve_list{curve_lengths, curve_lengths_len}, pinned_list{pinned, pinned_len};
    // Matched by position as well, with the scalars k_friction and mass_inflation standing between
    // the lists.
    tesk::engine::YarnSimInputs inputs{position_list.view(), curve_list.view(),  radius_list.view(),
                                       kss_list.view(),      kbt_list.view(),    k_friction,
                                       friction_list.view(), pinned_list.view(), tension_list.view(),
                                       density_list.view(),  mass_inflation,     rest_scale_list.view()};
    auto sim = tesk::engine::CpuYarnSim::create(inputs);
    if (!sim.ok())
        refuse(sim.error());
    // Only the simulation is given here; chunk_result takes its zeros from its default
    // initialiser.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(new YarnHandle{std::move(sim).value()}));
}

// Answers the address of the chunk's result record (8 doubles, see YarnHandle).
double* yarn_sim_chunk(std::uint32_t handle, std::uint32_t steps) {
    // Runs the steps, then copies the figures into the handle. The caller must read them before
    // the next chunk on this handle or before freeing it, and must not free the record itself.
    YarnHandle& y = yarn(handle);
    auto result = y.sim.chunk(steps);
    if (!result.ok())
        refuse(result.error());
    // This refers into the local result, which ends with the call, so its address cannot be handed
    // out.
    const tesk::engine::YarnChunkResult& r = result.value();
    // The order is the layout the caller reads by index, so it has to agree with the list at
    // YarnHandle. Counts and the converged flag become doubles to let one array hold everything.
    const double record[8] = {double(r.steps_completed), double(r.total_steps), r.energy,         r.max_displacement,
                              r.converged ? 1.0 : 0.0,   double(r.n_verts),     double(r.n_segs), double(r.n_contacts)};
    std::copy(std::begin(record), std::end(record), y.chunk_result);
    return y.chunk_result;
}

// This getter and the three after it go through hand_out, so each call allocates a new list that
// later chunks do not change and that the caller has to free.
float* yarn_sim_get_positions(std::uint32_t handle, std::uint32_t* length) {
    return hand_out(yarn(handle).sim.positions(), length);
}
float* yarn_sim_get_orientations(std::uint32_t handle, std::uint32_t* length) {
    return hand_out(yarn(handle).sim.orientations(), length);
}
float* yarn_sim_get_rest_lengths(std::uint32_t handle, std::uint32_t* length) {
    return hand_out(yarn(handle).sim.rest_lengths(), length);
}
float* yarn_sim_get_contact_pairs(std::uint32_t handle, std::uint32_t* length) {
    return hand_out(yarn(handle).sim.contact_pairs(), length);
}
// Ends the simulation together with its chunk record, so an address answered by yarn_sim_chunk is
// dead from here on.
void yarn_sim_free(std::uint32_t handle) { delete &yarn(handle); }

// The setters from here to yarn_sim_set_collisions_enabled write straight into the settings of the
// simulation. They check nothing and cannot refuse.
void yarn_sim_set_total_steps(std::uint32_t handle, std::uint32_t value) {
    yarn(handle).sim.settings().total_steps = value;
}
void yarn_sim_set_timestep(std::uint32_t handle, float value) { yarn(handle).sim.settings().h = value; }
void yarn_sim_set_num_iterations(std::uint32_t handle, std::uint32_t value) {
    yarn(handle).sim.settings().num_iterations = value;
}
void yarn_sim_set_k_friction(std::uint32_t handle, float value) { yarn(handle).sim.settings().k_friction = value; }
void yarn_sim_set_drag(std::uint32_t handle, float value) { yarn(handle).sim.settings().drag = value; }
void yarn_sim_set_k_collision(std::uint32_t handle, float value) { yarn(handle).sim.settings().k_collision = value; }
void yarn_sim_set_barrier_thickness_multiplier(std::uint32_t handle, float value) {
    yarn(handle).sim.settings().barrier_multiplier = value;
}
void yarn_sim_set_hard_core_fraction(std::uint32_t handle, float value) {
    yarn(handle).sim.settings().hard_core_fraction = value;
}
void yarn_sim_set_detection_period(std::uint32_t handle, std::uint32_t value) {
    yarn(handle).sim.settings().detection_period = value;
}
void yarn_sim_set_detection_scaler(std::uint32_t handle, float value) {
    yarn(handle).sim.settings().detection_scaler = value;
}
void yarn_sim_set_acceleration_ratio(std::uint32_t handle, float value) {
    yarn(handle).sim.settings().acceleration_ratio = value;
}
void yarn_sim_set_collisions_enabled(std::uint32_t handle, std::uint32_t value) {
    // The flag arrives as an integer: 0 turns collisions off and any other number turns them on.
    yarn(handle).sim.settings().collisions = value != 0;
}
void yarn_sim_set_collision_radius_scale(std::uint32_t handle, float value) {
    // Unlike the other setters, this one goes through a method that can reject the value, and a
    // rejection traps.
    auto set = yarn(handle).sim.set_collision_radius_scale(value);
    if (!set.ok())
        refuse(set.error());
}
}
