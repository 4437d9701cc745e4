/*
 * Passes errors and console lines to the page's C functions as pointer and length pairs: the
 * message, label and action go first, then, if the error has a detail, its condition and its
 * values one by one.
 */
#include "module/page_report.h"

namespace tesk::page {
namespace {

// The length travels with the pointer because a string_view need not end in a null character.
std::uint32_t size_of(std::string_view text) { return static_cast<std::uint32_t>(text.size()); }

}  // namespace

void report(const sim::SimError& error) {
    const std::string_view label = sim::label_text(error.label());
    const std::string_view action = sim::action_text(error.action());
    tesk_page_error(error.message().data(), size_of(error.message()), label.data(), size_of(label), action.data(),
                    size_of(action));
    if (!error.detail())
        return;
    const sim::SimErrorDetail& detail = *error.detail();
    tesk_page_error_condition(detail.condition.data(), size_of(detail.condition));
    for (const sim::SimValue& value : detail.values)
        tesk_page_error_value(value.name.data(), size_of(value.name), value.text.data(), size_of(value.text));
}

void log_line(std::string_view text) { tesk_page_log(text.data(), size_of(text)); }

}  // namespace tesk::page
