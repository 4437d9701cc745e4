// The local server's POST /save-file: the page posts {"filename", "data" (standard base64)},
// the user picks a place in the native save dialog, and the bytes are written there. Only
// this application's page may ask: any other sender (a local program, a page that rebound
// a name to 127.0.0.1) is refused before anything is read.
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
#include <vector>

namespace tesk::host {
class App;
}

namespace tesk::shell {

// Asks the user where to save `suggested_name`: the chosen path, or nothing when cancelled.
using SaveDialog = std::function<Result<std::optional<std::filesystem::path>>(const std::string& suggested_name)>;

// The sender is this application's page: exactly one Host, naming this server
// ("localhost:<port>" or "127.0.0.1:<port>"), and at most one Origin, which is the page's
// origin "http://localhost:<port>".
bool is_own_page_sender(const std::vector<std::string>& hosts, const std::vector<std::string>& origins,
                        std::uint16_t port);

// The route, with the dialog it shows. Answers: 403 for another sender, its body unread; 415
// without a JSON content type; 400 for malformed JSON or data that is not canonical base64;
// 422 for another shape; after the dialog 200 (written or cancelled) or 500 (the write
// failed). The chosen file is replaced through a temporary file beside it, so a failed write
// keeps the old one.
server::SaveFileHook save_file_route(SaveDialog dialog);

// The native save dialog of the application's main loop.
SaveDialog native_save_dialog(host::App& app);

}  // namespace tesk::shell
