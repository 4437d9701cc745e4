// The text of a caught exception, for answers and log lines that report an abnormal end.
#pragma once

#include <exception>
#include <string>

namespace tesk::host {

inline std::string describe_exception(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

}  // namespace tesk::host
