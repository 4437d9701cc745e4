// How the module hands refusals and console lines to the page: the glue builds the page
// error object (message, simLabel, simAction and, for a condition, simCondition and
// simValues) that the binding layer then throws or rejects with.
// Thread rule: the page's main thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/sim_error.h"

extern "C" {
void tesk_page_error(const char* message, std::uint32_t message_length, const char* label, std::uint32_t label_length,
                     const char* action, std::uint32_t action_length);
void tesk_page_error_condition(const char* condition, std::uint32_t length);
void tesk_page_error_value(const char* name, std::uint32_t name_length, const char* text, std::uint32_t text_length);
// One line on the page's console, as an error.
void tesk_page_log(const char* text, std::uint32_t length);
}

namespace tesk::page {

// Makes the error the page's pending one.
void report(const sim::SimError& error);
void log_line(std::string_view text);

}  // namespace tesk::page
