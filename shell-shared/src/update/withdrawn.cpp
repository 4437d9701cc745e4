#include "update/withdrawn.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace tesk::update {
namespace {

bool listed(const WithdrawnList& list, const host::SemanticVersion& version) {
    return std::find(list.begin(), list.end(), version) != list.end();
}

}  // namespace

std::string withdrawn_url(const std::string& feed_url) {
    constexpr std::string_view from = "/latest.json";
    constexpr std::string_view to = "/withdrawn.json";
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = feed_url.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(feed_url, start, at - start).append(to);
    return out.append(feed_url, start);
}

Result<WithdrawnList> read_withdrawn(const std::string& url, const std::string& body) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return Error(ErrorKind::invalid_input, url + " is not JSON: " + e.what());
    }
    const auto array = document.is_object() ? document.find("withdrawn") : document.end();
    if (!document.is_object() || array == document.end() || !array->is_array())
        return Error(ErrorKind::invalid_input, url + " has no withdrawn array");
    WithdrawnList list;
    for (const nlohmann::json& element : *array) {
        if (!element.is_string())
            return Error(ErrorKind::invalid_input, url + ": " + element.dump() + " is not a string");
        const std::string text = element.get<std::string>();
        Result<host::SemanticVersion> version = host::SemanticVersion::parse(text);
        if (!version)
            return Error(ErrorKind::invalid_input, url + ": " + text + ": " + version.error().message());
        list.push_back(std::move(version).value());
    }
    return list;
}

Result<WithdrawnList> fetch_withdrawn(const std::string& url, host::UrlPolicy policy,
                                      const std::atomic<bool>* cancelled) {
    host::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    request.policy = policy;
    request.cancelled = cancelled;
    Result<host::HttpResponse> response = host::http_request(request);
    if (!response)
        return Error(ErrorKind::unavailable, "fetching " + url + ": " + response.error().message());
    if (response.value().status < 200 || response.value().status > 299)
        return Error(ErrorKind::unavailable, url + " answered " + host::status_line(response.value().status));
    return read_withdrawn(url, response.value().body);
}

host::VersionComparator withdrawn_aware_comparator(WithdrawnList withdrawn) {
    return [withdrawn = std::move(withdrawn)](const host::SemanticVersion& running, const host::Release& offered) {
        const host::SemanticVersion& version = offered.semantic_version;
        if (listed(withdrawn, version))
            return false;
        if (version > running)
            return true;
        return version < running && listed(withdrawn, running);
    };
}

}  // namespace tesk::update
