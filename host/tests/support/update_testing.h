// Test helpers for the updater: throw-away Minisign key pairs made by the minisign tool,
// tar archives written entry by entry (bad ones included), and an HTTP server on loopback.
#pragma once

#include "tesk/testing/temp_dir.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tesk::testing {

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error, so a caller may poll with it until a file has content.
inline std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Encodes with the standard alphabet and "=" padding. Each byte passes through unsigned char
// first, since a negative char would spread its sign over the bits of its neighbours.
inline std::string base64(const std::string& bytes) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as an addition because size() - 2 would wrap for inputs shorter than two bytes.
    // Afterwards i stands at the last multiple of three, with zero, one or two bytes left.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += k_alphabet[(v >> shift) & 63];
    }
    // One byte left gives two characters and two pads: "M" is 0x4D, so v is 0x4D0000, the indexes
    // are 19 and 16, and the result is "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += std::string{k_alphabet[(v >> 18) & 63], k_alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        // Two bytes left fill 16 of the 18 bits that three characters carry; the lowest two stay
        // zero.
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += std::string{k_alphabet[(v >> 18) & 63], k_alphabet[(v >> 12) & 63], k_alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// The command goes through the shell with its output thrown away, so the exception names just the
// command line. Callers put paths and comments in single quotes, which means those texts must not
// contain a single quote.
inline void run_or_throw(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// A key pair of the minisign tool, made for this test only and gone with it.
class SigningKey {
public:
    // -W makes a key without a password, so the tool does not stop to ask for one. If minisign is
    // absent or fails, the constructor throws and the test ends there.
    SigningKey() {
        run_or_throw("minisign -G -W -p '" + (m_dir.path() / "key.pub").string() + "' -s '" +
                     (m_dir.path() / "key.sec").string() + "'");
    }
    // The configuration's form: base64 of the whole public-key file.
    std::string public_key() const { return base64(read_whole(m_dir.path() / "key.pub")); }
    // The feed's form: base64 of the whole .minisig file.
    std::string sign(const std::string& bytes, const std::string& trusted_comment = "timestamp:1",
                     bool legacy = false) const {
        return base64(signature_file(bytes, trusted_comment, legacy));
    }
    // The .minisig file itself, as it lies beside a signed file.
    std::string signature_file(const std::string& bytes, const std::string& trusted_comment = "timestamp:1",
                               bool legacy = false) const {
        // Each call overwrites the same "package" and "package.sig", so one key must not sign from
        // two threads at once, although the method is const.
        const auto file = m_dir.path() / "package";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before minisign reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        // With -l the signature covers the bytes themselves; without it, their hash. The text
        // after -t becomes the trusted comment, which is signed too.
        run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (m_dir.path() / "key.sec").string() +
                     "' -m '" + file.string() + "' -x '" + (m_dir.path() / "package.sig").string() + "' -t '" +
                     trusted_comment + "'");
        return read_whole(m_dir.path() / "package.sig");
    }

private:
    TempDir m_dir;
};

// A tar archive written entry by entry, with whatever names, kinds and links the test says.
class TarWriter {
public:
    TarWriter& file(const std::string& name, const std::string& data, unsigned mode = 0644) {
        return entry(name, '0', data, "", mode);
    }
    TarWriter& folder(const std::string& name) { return entry(name, '5', "", "", 0755); }
    TarWriter& link(const std::string& name, const std::string& target) { return entry(name, '2', "", target, 0777); }
    TarWriter& hard_link(const std::string& name, const std::string& target) {
        return entry(name, '1', "", target, 0644);
    }
    // The GNU form for names over 100 bytes: an 'L' entry carries the full name and a closing NUL
    // as its data and applies to the entry after it. That entry's own header holds just the first
    // 99 characters.
    TarWriter& long_name(const std::string& name, const std::string& data) {
        entry("././@LongLink", 'L', name + std::string(1, '\0'), "", 0644);
        return file(name.substr(0, 99), data);
    }
    // Two zero blocks of 512 bytes end an archive. They are added to a copy, so more entries can
    // still follow.
    std::string finish() const { return m_bytes + std::string(1024, '\0'); }

    // Appends one 512-byte header and the padded data. Names, types and targets are not checked,
    // which lets a test build entries that an extractor must refuse.
    TarWriter& entry(const std::string& name, char type, const std::string& data, const std::string& link,
                     unsigned mode) {
        std::string header(512, '\0');
        // Replacing as many bytes as are inserted keeps the header at 512 bytes. A name over 100
        // bytes is cut without notice; long_name() is for those.
        header.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
        std::snprintf(&header[100], 8, "%07o", mode);
        std::snprintf(&header[108], 8, "%07o", 0u);
        std::snprintf(&header[116], 8, "%07o", 0u);
        // Numbers are octal text closed by a NUL: 1000 bytes give "00000001750", eleven digits in
        // a field of twelve.
        std::snprintf(&header[124], 12, "%011o", static_cast<unsigned>(data.size()));
        std::snprintf(&header[136], 12, "%011o", 0u);
        header[156] = type;
        header.replace(157, std::min<std::size_t>(link.size(), 100), link.substr(0, 100));
        // The length is given because the literal holds a NUL, at which a plain conversion to
        // std::string would stop.
        header.replace(257, 6, std::string("ustar\0", 6));
        header.replace(263, 2, "00");
        // The checksum counts its own field as eight spaces, so this and the sum must come after
        // all other fields are written.
        header.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        // Six digits are enough, as 512 bytes of 255 sum to 377000 in octal. The digits and NUL
        // take offsets 148 to 154, and a space closes the field.
        std::snprintf(&header[148], 8, "%06o", sum);
        header[155] = ' ';
        // The outer remainder avoids a whole extra block when the data already fits: 1000 bytes
        // get 24 of padding, 512 get none.
        m_bytes += header + data + std::string((512 - data.size() % 512) % 512, '\0');
        return *this;
    }

private:
    std::string m_bytes;
};

// Serves fixed answers on 127.0.0.1 at a free port, from its own thread.
class LoopbackServer {
public:
    // Tests fill this by position in braces, so the order of the fields matters.
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        bool stated_length = true;  // false: chunked, with no Content-Length
    };

    LoopbackServer() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // Only the pointer is taken under the lock. The body is then sent without it, and a
            // transfer under way keeps its answer even if answer() replaces it.
            std::shared_ptr<const Answer> answer;
            {
                std::lock_guard lock(m_mutex);
                // Counted before the lookup, so requests that end in 404 count as hits too.
                ++m_hits[request.path];
                if (auto found = m_answers.find(request.path); found != m_answers.end())
                    answer = found->second;
            }
            if (!answer) {
                response.status = 404;
                return;
            }
            response.status = answer->status;
            // Sent directly, whatever stated_length says, so the providers below have at least one
            // byte to send.
            if (answer->body.empty()) {
                response.set_content("", answer->content_type);
                return;
            }
            // Streamed from the one copy the server holds, in slices.
            const auto slice = [answer](std::size_t offset, httplib::DataSink& sink) {
                const std::size_t length = std::min<std::size_t>(std::size_t{1} << 20, answer->body.size() - offset);
                return sink.write(answer->body.data() + offset, length);
            };
            if (answer->stated_length) {
                response.set_content_provider(
                    answer->body.size(), answer->content_type,
                    [slice](std::size_t offset, std::size_t, httplib::DataSink& sink) { return slice(offset, sink); });
                return;
            }
            response.set_chunked_content_provider(answer->content_type,
                                                  [answer, slice](std::size_t offset, httplib::DataSink& sink) {
                                                      // Without a stated length the client cannot know
                                                      // where the body ends, so done() has to close it
                                                      // once the offset reaches the size.
                                                      if (offset < answer->body.size())
                                                          return slice(offset, sink);
                                                      sink.done();
                                                      return true;
                                                  });
        });
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_posts.push_back({request.get_header_value("Origin"), request.body});
            response.status = m_post_status;
        });
        // The port is bound before the thread starts, so url() is right as soon as the constructor
        // returns, and the wait below lets a test send requests at once.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LoopbackServer() {
        // stop() makes listen_after_bind() return; joining first would wait forever.
        m_server.stop();
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::make_shared<const Answer>(std::move(answer));
    }
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        // The lookup adds a zero for a path not yet requested, so this method cannot be const.
        return m_hits[path];
    }
    struct Post {
        std::string origin;
        std::string body;
    };
    std::vector<Post> posts() {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    void post_status(int status) {
        std::lock_guard lock(m_mutex);
        m_post_status = status;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    // Guards the four members below, which the server's threads share with the test. m_port needs
    // no lock, being set before the thread starts.
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const Answer>> m_answers;
    std::map<std::string, int> m_hits;
    std::vector<Post> m_posts;
    int m_post_status = 204;
};

}  // namespace tesk::testing
