// The smallest kernel: sums a float array the caller placed in the module's memory.
#include <cstddef>

extern "C" {

double wasm_check_sum(const float* values, std::size_t count) {
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        total += values[i];
    return total;
}
}
