// The C interface of tesk_engine. Lists come in as (address, length in elements) in module
// memory; the module takes them over and frees them. A refused input traps (an exception in
// the page) after writing its sentence to standard error, as the page validates its inputs
// and a refusal here means a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "settle/rk4_settle.h"

namespace {

using tesk::engine::Rk4Settle;

[[noreturn]] void refuse(const tesk::Error& error) {
    std::fprintf(stderr, "tesk_engine: %s\n", error.message().c_str());
    __builtin_trap();
}

// Frees a list handed over by the page when the call ends.
template <typename T>
struct Owned {
    T* data;
    std::uint32_t length;
    ~Owned() { std::free(data); }
    std::span<const T> view() const { return {data, length}; }
};

}  // namespace

extern "C" {

// Start-up: the page's optional thread stack size, kept for threads the module may start
// (no call starts one today). The binding layer has checked that it is a multiple of 64 KiB.
std::uint32_t tesk_engine_thread_stack_size = 0;
void tesk_engine_start(std::uint32_t thread_stack_size) { tesk_engine_thread_stack_size = thread_stack_size; }

std::uint32_t create_solver(std::uint32_t node_count, std::uint8_t* fixed, std::uint32_t fixed_len, double* springs,
                            std::uint32_t springs_len, std::uint32_t* sub_quads, std::uint32_t sub_quads_len,
                            double* rest_areas, std::uint32_t rest_areas_len, std::uint32_t* struts,
                            std::uint32_t struts_len, double* rest_bends, std::uint32_t rest_bends_len, double* guards,
                            std::uint32_t guards_len, double k_stretch, double k_shear, double k_wale, double k_area,
                            double k_bend, double k_radial, double radial_guard_ratio, double h_max,
                            std::uint32_t substeps, double stitch_width, double row_height) {
    const Owned<std::uint8_t> fixed_list{fixed, fixed_len};
    const Owned<double> spring_list{springs, springs_len}, area_list{rest_areas, rest_areas_len},
        bend_list{rest_bends, rest_bends_len}, guard_list{guards, guards_len};
    const Owned<std::uint32_t> quad_list{sub_quads, sub_quads_len}, strut_list{struts, struts_len};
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
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(new Rk4Settle(std::move(solver).value())));
}

// Positions stay the page's: the binding layer copies them in and back out.
double solver_step(std::uint32_t handle, double* positions, std::uint32_t length) {
    auto* solver = reinterpret_cast<Rk4Settle*>(static_cast<std::uintptr_t>(handle));
    auto moved = solver->step(std::span<double>(positions, length));
    if (!moved.ok())
        refuse(moved.error());
    return moved.value();
}

void free_solver(std::uint32_t handle) { delete reinterpret_cast<Rk4Settle*>(static_cast<std::uintptr_t>(handle)); }
}
