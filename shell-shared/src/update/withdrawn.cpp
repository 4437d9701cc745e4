#include "update/withdrawn.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>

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

std::string withdrawn_signature_url(const std::string& url) { return url + ".minisig"; }

Result<void> check_withdrawn_signature(const std::string& body, const std::string& signature_file,
                                       const std::string& public_key) {
    TESK_TRY_ASSIGN(host::MinisignPublicKey key, host::parse_minisign_public_key(public_key));
    TESK_TRY_ASSIGN(host::MinisignSignature signature, host::parse_minisign_signature_text(signature_file, key));
    return host::check_minisign_data(signature,
                                     std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), key);
}

Result<WithdrawnList> fetch_withdrawn(const std::string& url, const std::string& public_key, host::UrlPolicy policy,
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
    TESK_TRY_ASSIGN(WithdrawnList list, read_withdrawn(url, response.value().body));

    request.url = withdrawn_signature_url(url);
    request.max_body = 4096;  // a signature file is a few hundred bytes
    Result<host::HttpResponse> signature = host::http_request(request);
    Result<void> trusted = Error(ErrorKind::refused, "");
    if (!signature)
        trusted = Error(ErrorKind::unavailable, "fetching " + request.url + ": " + signature.error().message());
    else if (signature.value().status < 200 || signature.value().status > 299)
        trusted =
            Error(ErrorKind::unavailable, request.url + " answered " + host::status_line(signature.value().status));
    else
        trusted = check_withdrawn_signature(response.value().body, signature.value().body, public_key);
    if (!trusted) {
        if (!list.empty())
            std::fprintf(stderr,
                         "update: %s is not signed by the update key (%s); its %zu withdrawn versions are "
                         "ignored\n",
                         url.c_str(), trusted.error().message().c_str(), list.size());
        return WithdrawnList();
    }
    return list;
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
