// Finds the inline scripts and style sheets of an HTML page: the texts a content-security
// policy names by hash. A script with a src attribute loads a file and is not inline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tesk::app::tools {

// The text of every inline <script> and <style> element, in page order, exactly as it stands
// between the start and the end tag. Comments are skipped; an element left open runs to the
// end of the page, as a browser reads it.
std::vector<std::string_view> inline_sources(std::string_view html);

}  // namespace tesk::app::tools
