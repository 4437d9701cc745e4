/*
 * Scans a page once from left to right and collects its inline script and style texts.
 * inline_sources goes from one opening angle bracket to the next, steps over comments, has
 * read_start_tag find where a script or style tag ends and whether it has a src, then takes the
 * text up to the matching end tag. The answers are views into the page, so the page must outlive
 * them.
 */
#include "inline_sources.h"

#include <cctype>

namespace tesk::app::tools {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The offset must not be past the end of the text, or the subtraction would wrap. The word must be
// in lower case already, since only the text is folded.
bool starts_with_folded(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i])
            return false;
    return true;
}

std::size_t find_folded(std::string_view text, std::size_t from, std::string_view word) {
    for (std::size_t at = from; at < text.size(); ++at)
        if (starts_with_folded(text, at, word))
            return at;
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct StartTag {
    std::size_t end = std::string_view::npos;  // just past its ">"
    bool has_src = false;
};

// Reads the attributes from just after the tag name up to the ">" that ends the tag (a ">"
// inside a quoted value does not).
StartTag read_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    while (at < html.size()) {
        while (at < html.size() && (is_space(html[at]) || html[at] == '/'))
            ++at;
        if (at >= html.size())
            break;
        if (html[at] == '>') {
            tag.end = at + 1;
            return tag;
        }
        const std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/')
            ++at;
        const std::string_view name = html.substr(name_start, at - name_start);
        // The length check keeps longer names such as srcset from counting as src.
        if (name.size() == 3 && starts_with_folded(name, 0, "src"))
            tag.has_src = true;
        while (at < html.size() && is_space(html[at]))
            ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && is_space(html[at]))
                ++at;
            // A quote left open swallows the rest of the page: the tag then has no end, and
            // inline_sources stops there.
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const std::size_t close = html.find(html[at], at + 1);
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (at < html.size() && !is_space(html[at]) && html[at] != '>')
                    ++at;
            }
        }
    }
    return tag;
}

}  // namespace

std::vector<std::string_view> inline_sources(std::string_view html) {
    std::vector<std::string_view> sources;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.compare(at, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", at + 4);
            if (close == std::string_view::npos)
                break;
            at = close + 3;
            continue;
        }
        std::string_view element;
        if (starts_with_folded(html, at + 1, "script"))
            element = "script";
        else if (starts_with_folded(html, at + 1, "style"))
            element = "style";
        const std::size_t after_name = at + 1 + element.size();
        // The element's name must end here, so a tag named scripts or styled is passed over like
        // any other.
        if (element.empty() || after_name >= html.size() ||
            !(is_space(html[after_name]) || html[after_name] == '>' || html[after_name] == '/')) {
            ++at;
            continue;
        }
        const StartTag tag = read_start_tag(html, after_name);
        if (tag.end == std::string_view::npos)
            break;
        const std::string end_tag = "</" + std::string(element);
        const std::size_t close = find_folded(html, tag.end, end_tag);
        const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
        // A src means nothing on a style element, so its text is taken even then.
        if (!tag.has_src || element == "style")
            sources.push_back(html.substr(tag.end, content_end - tag.end));
        // Goes on from the end tag itself: the slash after its bracket matches neither name, so
        // the next round steps over it. Anything that looked like a tag inside the element has
        // been skipped.
        at = content_end;
    }
    return sources;
}

}  // namespace tesk::app::tools
