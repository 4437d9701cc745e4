// The local server's POST /save-file: the page posts {"filename", "data" (standard base64)},
// the user picks a place in the native save dialog, and the bytes are written there. Only
// this application's page may ask: any other sender (a local program, a page that rebound
// a name to 127.0.0.1) is refused before anything is read. Host and Origin fields can be
// written by any local program, so the page also proves itself with a secret made for this
// run, which it receives through the command channel (get_save_secret). The body is read
// from the server's temporary file in small slices, before the dialog to check it and after
// it to write the chosen file, so a waiting dialog holds no copy of the document.
//
// Thread rules: the sender check runs on the server's threads; the rest of the route on a
// thread of its own, which waits for the dialog (on the main thread) while the server goes on
// serving other requests.
#pragma once

#include "server/local_server.h"
#include "tesk/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {
class App;
}

namespace tesk::shell {
struct PendingFile;
}

namespace tesk::shell {

// Asks the user where to save `suggested_name`: the chosen path, or nothing when cancelled.
using SaveDialog = std::function<Result<std::optional<std::filesystem::path>>(const std::string& suggested_name)>;

// The secret of this run: 32 random bytes as 64 lower-case hex digits, made once at start and
// kept as a managed state for the command that hands it to the page.
class SaveSecret {
public:
    static SaveSecret generate();
    explicit SaveSecret(std::string text) : m_text(std::move(text)) {}
    const std::string& text() const { return m_text; }
    // Compared in constant time, so the answer's timing tells nothing of the secret.
    bool matches(std::string_view candidate) const;

private:
    std::string m_text;
};

// The sender is this application's page: exactly one Host, naming this server
// ("localhost:<port>" or "127.0.0.1:<port>"), and at most one Origin, which is the page's
// origin "http://localhost:<port>".
bool is_own_page_sender(const std::vector<std::string>& hosts, const std::vector<std::string>& origins,
                        std::uint16_t port);

// The route, with the dialog it shows. Answers: 403 for another sender or a missing or wrong
// secret, its body unread; 415 without a JSON content type; 400 for malformed JSON or data
// that is not canonical base64; 422 for another shape; after the dialog 200 (written or
// cancelled) or 500 (the write failed). The chosen file is replaced through a temporary file
// beside it, so a failed write keeps the old one.
server::SaveFileHook save_file_route(SaveDialog dialog, SaveSecret secret);

// The native save dialog of the application's main loop, titled for the file and opened in
// the folder the app's SaveFolderMemory state points to; each chosen path is remembered there.
SaveDialog native_save_dialog(host::App& app);

// For load_pending_files: the last document handed to the app names the document's folder.
std::function<void(const std::vector<PendingFile>&)> remember_document_folder(host::App& app);

}  // namespace tesk::shell
