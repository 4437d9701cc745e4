// The built-in recovery page ("Checking for an update") and the display font it uses.
//
// Thread rules: any thread.
#pragma once

#include "tesk/result.h"

#include <string>
#include <string_view>

namespace tesk::server {

inline constexpr std::string_view k_display_font_path = "/__morvale/harvel-display-bold.woff2";
inline constexpr std::string_view k_recovery_page_path = "/__morvale/checking-for-update.html";

// The page template as built into the program.
std::string_view recovery_page_template();

// The bold display face, WOFF2, as built into the program.
std::string_view display_font();

// The address the recovery page asks the user to write to, a setting of the build; empty
// when the build has none.
std::string_view build_support_address();

// Checks the template's placeholders and the application name, then fills the template.
// The line that holds "{{SUPPORT_ADDRESS}}" gets the support address, or is left out when
// there is none, so the page never asks the user to write to nobody. Errors carry the
// start-up message ("pages/checking-for-update.html has no {{APP_NAME}}", "the app name
// \"A&B\" cannot go into the recovery page as plain text").
Result<std::string> fill_recovery_page(std::string_view page_template, std::string_view app_name,
                                       std::string_view support_address = {});

}  // namespace tesk::server
