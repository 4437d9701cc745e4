/*
 * Builds the recovery page from a template embedded in the program. The required placeholders and
 * the application name are checked before anything is copied, so a failure yields an error and
 * never a half-filled page. The name, the font path and the support address are then substituted
 * in turn.
 */
#include "server/recovery_page.h"

#include "lib/quote.h"
#include "tesk/embedded.h"

#include <cstddef>

TESK_EMBEDDED(recovery_page_template)
TESK_EMBEDDED(display_font_woff2)

namespace tesk::server {
namespace {

constexpr std::string_view k_app_name_placeholder = "{{APP_NAME}}";
constexpr std::string_view k_font_placeholder = "{{HARVEL_DISPLAY_URL}}";
constexpr std::string_view k_support_placeholder = "{{SUPPORT_ADDRESS}}";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // Searching resumes after the inserted text, so a replacement that itself contains the
    // placeholder cannot make the loop endless.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Puts the address in, or takes out every line that would have held it.
void fill_support_line(std::string& page, std::string_view address) {
    if (!address.empty())
        return replace_all(page, k_support_placeholder, address);
    for (std::size_t at = page.find(k_support_placeholder); at != std::string::npos;
         at = page.find(k_support_placeholder, at)) {
        // The whole line goes, with its newline: in "a\nx{{SUPPORT_ADDRESS}}\nb" the placeholder
        // is at 3, begin is 2 and end is 23, leaving "a\nb". An unterminated last line is cut to
        // the end of the page.
        const std::size_t line_start = page.rfind('\n', at);
        const std::size_t begin = line_start == std::string::npos ? 0 : line_start + 1;
        const std::size_t line_end = page.find('\n', at);
        const std::size_t end = line_end == std::string::npos ? page.size() : line_end + 1;
        page.erase(begin, end - begin);
        // The following line now starts at begin; searching on from the old position could skip a
        // placeholder in it.
        at = begin;
    }
}

}  // namespace

std::string_view build_support_address() { return TESK_SUPPORT_ADDRESS; }

std::string_view recovery_page_template() { return embedded::recovery_page_template(); }

std::string_view display_font() { return embedded::display_font_woff2(); }

Result<std::string> fill_recovery_page(std::string_view page_template, std::string_view app_name,
                                       std::string_view support_address) {
    // The support placeholder is not required here, so a template without it still passes.
    for (std::string_view placeholder : {k_app_name_placeholder, k_font_placeholder}) {
        if (page_template.find(placeholder) == std::string_view::npos)
            return Error(ErrorKind::internal, "pages/checking-for-update.html has no " + std::string(placeholder));
    }
    // Bytes of these four characters never occur inside a multi-byte UTF-8 sequence, so a
    // byte scan checks the same as a scan by character.
    if (app_name.find_first_of("<>&\"") != std::string_view::npos)
        return Error(ErrorKind::invalid_input,
                     "the app name " + quoted(app_name) + " cannot go into the recovery page as plain text");

    std::string page(page_template);
    replace_all(page, k_app_name_placeholder, app_name);
    replace_all(page, k_font_placeholder, k_display_font_path);
    fill_support_line(page, support_address);
    return page;
}

}  // namespace tesk::server
