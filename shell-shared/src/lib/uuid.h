// Random identifiers.
//
// Thread rules: any thread.
#pragma once

#include <string>

namespace tesk {

// A version 4 UUID from the system's random source, lower-case and hyphenated
// (36 characters, 8-4-4-4-12).
std::string uuid_v4();

}  // namespace tesk
