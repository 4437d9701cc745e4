#include "lib/save_file.h"

#include "host/app.h"
#include "lib/atomic_write.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace tesk::shell {
namespace {

struct SaveFileRequest {
    std::string filename;
    std::string data;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "application/json" or "application/<name>+json", parameters aside.
bool is_json_media_type(const std::string& content_type) {
    std::string type = lower(content_type.substr(0, content_type.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    const std::string prefix = "application/";
    if (type.rfind(prefix, 0) != 0)
        return false;
    const std::string subtype = type.substr(prefix.size());
    return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

Result<SaveFileRequest> request_of(const nlohmann::json& body) {
    const auto text = [](const nlohmann::json& value, const char* field) -> Result<std::string> {
        if (!value.is_string())
            return Error(ErrorKind::invalid_input, std::string("invalid type: ") + value.type_name() +
                                                       ", expected a string for the field `" + field + "`");
        return value.get<std::string>();
    };
    SaveFileRequest request;
    if (body.is_object()) {
        for (const char* field : {"filename", "data"})
            if (!body.contains(field))
                return Error(ErrorKind::invalid_input, std::string("missing field `") + field + "`");
        TESK_TRY_ASSIGN(std::string filename, text(body["filename"], "filename"));
        TESK_TRY_ASSIGN(std::string data, text(body["data"], "data"));
        return SaveFileRequest{std::move(filename), std::move(data)};
    }
    if (body.is_array()) {
        if (body.size() < 2)
            return Error(ErrorKind::invalid_input, "invalid length " + std::to_string(body.size()) +
                                                       ", expected struct SaveFileRequest with 2 elements");
        if (body.size() > 2)
            return Error(ErrorKind::invalid_input,
                         "invalid length " + std::to_string(body.size()) + ", expected fewer elements in array");
        TESK_TRY_ASSIGN(std::string filename, text(body[0], "filename"));
        TESK_TRY_ASSIGN(std::string data, text(body[1], "data"));
        return SaveFileRequest{std::move(filename), std::move(data)};
    }
    return Error(ErrorKind::invalid_input,
                 std::string("invalid type: ") + body.type_name() + ", expected struct SaveFileRequest");
}

// Parses the body, refusing a field of the top-level object given twice (the reader would
// otherwise keep the last one silently). Parse failures are 400, a duplicate 422.
Result<nlohmann::json> parse_body(const std::string& body, std::optional<std::string>& duplicate) {
    std::vector<std::string> seen;
    const auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !duplicate) {
            const std::string key = parsed.get<std::string>();
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                duplicate = key;
            seen.push_back(key);
        }
        return true;
    };
    try {
        return nlohmann::json::parse(body, watch);
    } catch (const nlohmann::json::parse_error& e) {
        return Error(ErrorKind::invalid_input, e.what());
    }
}

// Standard base64 with "=" padding, zero spare bits and nothing else in it.
std::optional<std::string> decode_base64(const std::string& text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

server::HookAnswer answer(int status, std::string text = {}) {
    return {status, text, text.empty() ? std::string() : std::string("text/plain; charset=utf-8")};
}

std::optional<std::string> read_body(const server::Upload& upload) {
    std::ifstream in(upload.body_file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string body;
    body.reserve(static_cast<std::size_t>(upload.size));
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || body.size() != upload.size)
        return std::nullopt;
    return body;
}

// Everything after the sender check, which the server has made on the request head.
server::HookAnswer save(const SaveDialog& dialog, const server::Upload& upload) {
    if (!is_json_media_type(upload.content_type))
        return answer(415, "Expected request with `Content-Type: application/json`");
    const std::optional<std::string> received = read_body(upload);
    if (!received)
        return answer(500);
    std::optional<std::string> duplicate;
    Result<nlohmann::json> body = parse_body(*received, duplicate);
    if (!body)
        return answer(400, "Failed to parse the request body as JSON: " + body.error().message());
    const std::string shape_failure = "Failed to deserialize the JSON body into the target type: ";
    if (duplicate)
        return answer(422, shape_failure + "duplicate field `" + *duplicate + "`");
    Result<SaveFileRequest> request = request_of(body.value());
    if (!request)
        return answer(422, shape_failure + request.error().message());
    const std::optional<std::string> bytes = decode_base64(request.value().data);
    if (!bytes)
        return answer(400);

    Result<std::optional<std::filesystem::path>> chosen = dialog(request.value().filename);
    if (!chosen)
        return answer(500);
    if (!chosen.value())
        return answer(200);  // cancelled
    // A folder that takes no new file but lets this one be replaced is still written.
    const Result<void> written = write_file_atomically(*chosen.value(), *bytes, WhenNoTemporary::write_direct);
    return answer(written ? 200 : 500);
}

}  // namespace

bool is_own_page_sender(const std::vector<std::string>& hosts, const std::vector<std::string>& origins,
                        std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    if (hosts.size() != 1 || origins.size() > 1)
        return false;
    const std::string host = lower(hosts.front());
    if (host != "localhost" + suffix && host != "127.0.0.1" + suffix)
        return false;
    return origins.empty() || origins.front() == "http://localhost" + suffix;
}

server::SaveFileHook save_file_route(SaveDialog dialog) {
    auto shared_dialog = std::make_shared<const SaveDialog>(std::move(dialog));
    return {
        [](const server::RequestSender& sender) {
            return sender.port != 0 && is_own_page_sender(sender.hosts, sender.origins, sender.port);
        },
        [dialog = std::move(shared_dialog)](server::Upload upload, std::function<void(server::HookAnswer)> reply) {
            // Reading the body, the dialog and the write may each take long; the server's loop
            // goes on serving meanwhile.
            std::thread([dialog, upload = std::move(upload), reply = std::move(reply)] {
                server::HookAnswer answered = answer(500);
                try {
                    answered = save(*dialog, upload);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "save-file: %s\n", e.what());
                }
                reply(std::move(answered));
            }).detach();
        },
    };
}

SaveDialog native_save_dialog(host::App& app) {
    return [&app](const std::string& suggested_name) { return app.choose_save_path(suggested_name); };
}

}  // namespace tesk::shell
