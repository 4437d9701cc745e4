/*
 * Answers the page's request to save a file. save_file_route gives the server two functions: a
 * check of the sender, and a handler that moves the work to a detached thread. There save() parses
 * the body once to validate it, calls the dialog, then parses it again to stream the decoded bytes
 * into the chosen file, so the body file must last until the second pass ends. native_save_dialog
 * and remember_document_folder feed the same SaveFolderMemory, from which the next dialog's folder
 * is picked.
 */
#include "lib/save_file.h"

#include "host/app.h"
#include "lib/atomic_write.h"
#include "lib/fatal.h"
#include "lib/pending_files.h"
#include "lib/save_dialog_place.h"
#include "lib/save_request.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>
#include <variant>

namespace tesk::shell {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "application/json" or "application/<name>+json", parameters aside.
bool is_json_media_type(const std::string& content_type) {
    // "Application/Problem+JSON ; charset=utf-8" is cut at the semicolon, lowered and trimmed to
    // "application/problem+json", which passes.
    std::string type = lower(content_type.substr(0, content_type.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    const std::string prefix = "application/";
    if (type.rfind(prefix, 0) != 0)
        return false;
    const std::string subtype = type.substr(prefix.size());
    // "+json" alone is five characters with no name before it, so the length test refuses it.
    return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

server::HookAnswer answer(int status, std::string text = {}) {
    return {status, text, text.empty() ? std::string() : std::string("text/plain; charset=utf-8")};
}

// Everything after the sender check, which the server has made on the request head.
server::HookAnswer save(const SaveDialog& dialog, const server::Upload& upload) {
    if (!is_json_media_type(upload.content_type))
        return answer(415, "Expected request with `Content-Type: application/json`");
    // This pass has no sink and writes nothing: a malformed body is refused before the user sees a
    // dialog.
    auto checked = read_save_request(upload.body_file);
    if (auto* refused = std::get_if<SaveRequestRefusal>(&checked))
        return answer(refused->status, std::move(refused->message));
    const SaveRequestHead& head = std::get<SaveRequestHead>(checked);

    Result<std::optional<std::filesystem::path>> chosen = dialog(head.filename);
    if (!chosen)
        return answer(500);
    if (!chosen.value())
        return answer(200);  // cancelled
    // The body is read again, its data decoded straight into the new file. A folder that
    // takes no new file but lets this one be replaced is still written.
    const Result<void> written = write_file_atomically(
        *chosen.value(),
        [&upload](const ContentWriter& write) {
            // False tells the writer that the content is incomplete, for instance when its own
            // write function refused a block or the body could not be read again.
            return std::holds_alternative<SaveRequestHead>(read_save_request(upload.body_file, write));
        },
        WhenNoTemporary::write_direct);
    if (!written)
        std::fprintf(stderr, "save-file: %s\n", written.error().message().c_str());
    return answer(written ? 200 : 500);
}

}  // namespace

SaveSecret SaveSecret::generate() {
    if (sodium_init() < 0)
        fatal("the system's random source is available");
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // sodium_bin2hex ends its output with a zero byte, so 32 bytes need room for 65 characters;
    // pop_back then leaves the 64 digits.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return SaveSecret(std::move(text));
}

bool SaveSecret::matches(std::string_view candidate) const {
    // The lengths must agree first, since sodium_memcmp reads the same count from both sides. An
    // empty secret matches nothing, not even an empty candidate.
    return candidate.size() == m_text.size() && !m_text.empty() &&
           sodium_memcmp(candidate.data(), m_text.data(), m_text.size()) == 0;
}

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

server::SaveFileHook save_file_route(SaveDialog dialog, SaveSecret secret) {
    // Shared, because each request's detached thread must keep the dialog alive for itself.
    auto shared_dialog = std::make_shared<const SaveDialog>(std::move(dialog));
    return {
        [secret = std::move(secret)](const server::RequestSender& sender) {
            return sender.port != 0 && is_own_page_sender(sender.hosts, sender.origins, sender.port) &&
                   sender.save_secrets.size() == 1 && secret.matches(sender.save_secrets.front());
        },
        [dialog = std::move(shared_dialog)](server::Upload upload, std::function<void(server::HookAnswer)> reply) {
            // Reading the body, the dialog and the write may each take long; the server's loop
            // goes on serving meanwhile.
            std::thread([dialog, upload = std::move(upload), reply = std::move(reply)] {
                // Starting from 500 gives the page an answer even when save() throws; an exception
                // that left the thread's function would end the process.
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
    // The app is captured by reference, so it must outlive the returned function.
    return [&app](const std::string& suggested_name) -> Result<std::optional<std::filesystem::path>> {
        const std::shared_ptr<SaveFolderMemory> memory = app.state<SaveFolderMemory>();
        host::SaveDialogRequest request{suggested_name, save_dialog_title(suggested_name),
                                        first_existing_folder(memory->candidates())};
        Result<std::optional<std::filesystem::path>> chosen = app.choose_save_path(std::move(request));
        if (chosen && chosen.value()) {
            // A chart saved somewhere new lives there now; any other file only marks the folder.
            if (lower(chosen.value()->extension().string()) == ".tesk")
                memory->remember_document(*chosen.value());
            // This happens at the choice, before save() writes, so the folder is remembered even
            // if the write then fails.
            memory->remember_save(*chosen.value());
        }
        return chosen;
    };
}

std::function<void(const std::vector<PendingFile>&)> remember_document_folder(host::App& app) {
    // The memory is fetched once, here, and not on each call as in native_save_dialog. When
    // several files arrive together, the last one counts.
    return [memory = app.state<SaveFolderMemory>()](const std::vector<PendingFile>& files) {
        if (!files.empty())
            memory->remember_document(files.back().location);
    };
}

}  // namespace tesk::shell
