#include "server/connection.h"

#include "server/byte_range.h"
#include "server/recovery_page.h"
#include "server/request_head.h"
#include "server/request_host.h"
#include "tesk/utf8.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <variant>

namespace tesk::server {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Answers up to this size go out in one write with their head; larger files are sent by
// the kernel straight from the file.
constexpr std::uint64_t k_inline_file_bytes = 64 * 1024;
// How long a refused body may keep arriving after its answer, so the client reads the
// answer before the connection closes under it.
constexpr auto k_linger = std::chrono::seconds(2);
// Bytes handed to one sendfile call, so one large answer does not hold the loop.
constexpr std::size_t k_sendfile_slice = 1024 * 1024;

std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "Unknown";
    }
}

// An answer before it is written: status, fields and a body from memory or from a file.
struct Answer {
    int status = 200;
    std::string fields;  // extra "name: value\r\n" lines
    std::string content_type;
    std::string body;
    OpenFile file;  // when open, the body is file[offset, offset + length)
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    std::uint64_t body_length() const { return file.is_open() ? length : body.size(); }
};

Answer status_only(int status) {
    Answer answer;
    answer.status = status;
    return answer;
}

bool is_get_or_head(const std::string& method) { return method == "GET" || method == "HEAD"; }

// The 405 for a method the path does not take, with the methods it does.
Answer method_not_allowed(std::string_view allowed) {
    Answer answer = status_only(405);
    answer.fields = "allow: " + std::string(allowed) + "\r\n";
    return answer;
}

// A temporary file that holds an upload; removed with its last owner.
class TempFile {
public:
    static std::shared_ptr<TempFile> create(const std::filesystem::path& folder) {
        std::string pattern = (folder / "tesk-upload-XXXXXX").string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        return std::shared_ptr<TempFile>(new TempFile(fd, pattern));
    }
    ~TempFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        remove();
    }
    void remove() {
        if (!m_removed)
            ::unlink(m_path.c_str());
        m_removed = true;
    }
    bool write_all(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t done = ::write(m_fd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }
    void finish() {
        ::close(m_fd);
        m_fd = -1;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    TempFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::filesystem::path m_path;
    bool m_removed = false;
};

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<ServerShared> shared, tcp::socket socket)
        : m_shared(std::move(shared)), m_socket(std::move(socket)), m_timer(m_socket.get_executor()) {}

    void start() {
        asio::error_code ignored;
        m_socket.set_option(tcp::no_delay(true), ignored);
        m_socket.native_non_blocking(true, ignored);
        asio::error_code error;
        const tcp::endpoint local = m_socket.local_endpoint(error);
        m_port = error ? 0 : local.port();
        await_head();
    }

    // From any thread: close this connection to make room for a new one.
    void evict() {
        asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->close(); });
    }

    // What the connection does, and since when it has made no progress at it (steady clock
    // ticks); read by the table on any thread.
    Activity activity() const { return m_activity.load(std::memory_order_relaxed); }
    std::int64_t stalled_since() const { return m_since.load(std::memory_order_relaxed); }

private:
    // --- deadlines: one timer; whatever it guards is closed when it passes. Moving the
    // deadline later is a store; the timer, when it fires early, waits on. ---
    void arm(Clock::time_point deadline) {
        m_deadline = deadline;
        if (m_timer_waiting && m_timer.expiry() <= deadline)
            return;
        m_timer.expires_at(deadline);
        m_timer_waiting = true;
        m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (error)
                return;  // replaced by an earlier deadline, or closed
            self->m_timer_waiting = false;
            if (Clock::now() >= self->m_deadline)
                return self->close();
            self->arm(self->m_deadline);
        });
    }
    void arm_in(std::chrono::milliseconds limit) { arm(Clock::now() + limit); }
    // No deadline; the timer's wait still holds the connection on its loop.
    void disarm() { arm(Clock::time_point::max()); }

    void close() {
        if (m_closed)
            return;
        m_closed = true;
        asio::error_code ignored;
        m_timer.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_save_ticket.reset();
        m_shared->table.remove(this);
    }

    // Starts an activity, or notes progress in it. A connection waits from the end of its last
    // answer (or its start) until a whole head has arrived: bytes arriving meanwhile do not
    // make it younger.
    void mark(Activity activity) {
        if (activity == Activity::waiting && m_activity.load(std::memory_order_relaxed) == Activity::waiting)
            return;
        m_since.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        m_activity.store(activity, std::memory_order_relaxed);
    }

    // --- request heads ---
    void await_head() {
        if (m_closed)
            return;
        mark(Activity::waiting);
        // Only the allowed head size is looked at, however many bytes one read brought.
        const std::size_t limit = m_shared->limits.max_head_bytes;
        const auto parsed = parse_request_head(std::string_view(m_in).substr(0, limit));
        if (const auto* head = std::get_if<ParsedHead>(&parsed)) {
            m_in.erase(0, head->size);
            m_head_started.reset();
            return handle(head->head);
        }
        if (std::get<HeadStatus>(parsed) == HeadStatus::bad)
            return finish_with(status_only(400), true);
        if (m_in.size() > limit)
            return finish_with(status_only(431), true);
        // The deadline runs from the first byte of a request; before it, the idle limit.
        if (m_in.find_first_not_of("\r\n") != std::string::npos) {
            if (!m_head_started)
                m_head_started = Clock::now();
            arm(*m_head_started + m_shared->limits.head_deadline);
        } else {
            arm_in(m_shared->limits.idle_limit);
        }
        m_socket.async_read_some(asio::buffer(m_chunk),
                                 [self = shared_from_this()](const asio::error_code& error, std::size_t size) {
                                     if (error)
                                         return self->close();
                                     self->m_in.append(self->m_chunk.data(), size);
                                     self->await_head();
                                 });
    }

    void handle(const RequestHead& head) {
        m_keep_alive = head.keep_alive;
        m_head_only = head.method == "HEAD";
        // A request for another Host is answered before anything else is looked at, and the
        // connection closes after it.
        if (const std::optional<int> refused = host_refusal(head, m_port))
            return finish_with(status_only(*refused), true);
        const bool save_route = head.path == "/save-file";
        if (head.method == "POST" && save_route && m_shared->save_file.handle)
            return receive_upload(head);
        // Every other request's body is refused unread: the answer goes out and the
        // connection closes after it.
        const bool refuse_body = head.has_body();
        if (save_route)
            return finish_with(method_not_allowed(m_shared->save_file.handle ? "POST" : ""), refuse_body);
        if (!is_get_or_head(head.method))
            return finish_with(method_not_allowed("GET, HEAD"), refuse_body);
        finish_with(route_get(head), refuse_body);
    }

    Answer route_get(const RequestHead& head) const {
        const std::string& path = head.path;
        // The path arrives percent-decoded; a NUL would cut a file name short and bytes that
        // are not UTF-8 name nothing the client serves.
        if (head.target.front() != '/' || path.find('\0') != std::string::npos || !is_valid_utf8(path))
            return status_only(400);
        if (path == k_recovery_page_path)
            return memory_answer(m_shared->recovery_page, "text/html; charset=utf-8");
        if (path == k_display_font_path)
            return memory_answer(std::string(display_font()), "font/woff2");
        FileAnswer file = serve_file(m_shared->folder, path == "/" ? std::string_view("index.html") : path);
        if (file.status != 200)
            return status_only(file.status);
        return file_answer(std::move(file), head.field("range"), head.field("if-range") != nullptr);
    }

    static Answer memory_answer(std::string body, std::string_view content_type) {
        Answer answer;
        answer.body = std::move(body);
        answer.content_type = std::string(content_type);
        return answer;
    }

    static Answer file_answer(FileAnswer file, const std::string* range_field, bool conditional) {
        Answer answer;
        const std::uint64_t size = file.file.size();
        answer.content_type = std::move(file.content_type);
        answer.fields = "accept-ranges: bytes\r\n";
        answer.file = std::move(file.file);
        answer.length = size;
        // There is no validator an If-Range could match, so a conditional range gets the whole.
        const ByteRange range = range_field && !conditional ? select_range(*range_field, size) : ByteRange{};
        if (range.kind == ByteRange::Kind::part) {
            answer.status = 206;
            answer.offset = range.first;
            answer.length = range.length;
            answer.fields += "content-range: bytes " + std::to_string(range.first) + "-" +
                             std::to_string(range.first + range.length - 1) + "/" + std::to_string(size) + "\r\n";
        } else if (range.kind == ByteRange::Kind::unsatisfiable) {
            Answer refused = status_only(416);
            refused.fields = "content-range: bytes */" + std::to_string(size) + "\r\n";
            return refused;
        }
        return answer;
    }

    // --- the save-file body ---
    void receive_upload(const RequestHead& head) {
        const SaveFileHook& hook = m_shared->save_file;
        if (hook.accepts && !hook.accepts(sender_of(head)))
            return finish_with(status_only(403), true);
        // A body without a declared length cannot be checked against the limit before it
        // arrives.
        if (head.chunked)
            return finish_with(status_only(411), true);
        const ServerLimits& limits = m_shared->limits;
        const std::uint64_t length = head.content_length.value_or(0);
        if (length > limits.save_file_body) {
            Answer answer =
                memory_answer("Failed to buffer the request body: length limit exceeded", "text/plain; charset=utf-8");
            answer.status = 413;
            return finish_with(std::move(answer), true);
        }
        std::shared_ptr<SaveSlot::Ticket> ticket = m_shared->saves.try_take();
        if (!ticket) {
            Answer answer = memory_answer(std::string(k_save_busy_text), "text/plain; charset=utf-8");
            answer.status = 409;
            return finish_with(std::move(answer), true);
        }
        m_upload = TempFile::create(m_shared->upload_folder);
        if (!m_upload)
            return finish_with(status_only(500), true);
        m_save_ticket = std::move(ticket);
        // However steadily it drips, the body must be whole by a time its length allows.
        const auto transfer = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(length) / static_cast<double>(limits.body_min_rate)));
        m_body_deadline = Clock::now() + limits.body_grace + transfer;
        const std::string* content_type = head.field("content-type");
        m_upload_type = content_type ? *content_type : std::string();
        m_upload_size = length;
        m_upload_left = length;
        if (head.expects_continue && length > 0) {
            static constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
            mark(Activity::receiving);
            arm(std::min(m_body_deadline, Clock::now() + limits.stall_limit));
            return asio::async_write(m_socket, asio::buffer(k_continue),
                                     [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                                         if (error)
                                             return self->close();
                                         self->receive_body();
                                     });
        }
        receive_body();
    }

    RequestSender sender_of(const RequestHead& head) const {
        RequestSender sender;
        for (const auto& [name, value] : head.fields) {
            if (name == "host")
                sender.hosts.push_back(value);
            else if (name == "origin")
                sender.origins.push_back(value);
            else if (name == k_save_secret_field)
                sender.save_secrets.push_back(value);
        }
        sender.port = m_port;
        return sender;
    }

    void receive_body() {
        if (m_closed)
            return;
        if (!m_in.empty() && m_upload_left > 0) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_in.size(), m_upload_left));
            if (!m_upload->write_all(m_in.data(), take))
                return finish_with(status_only(500), true);
            m_in.erase(0, take);
            m_upload_left -= take;
        }
        if (m_upload_left == 0)
            return hand_over_upload();
        mark(Activity::receiving);
        arm(std::min(m_body_deadline, Clock::now() + m_shared->limits.stall_limit));
        m_socket.async_read_some(asio::buffer(m_chunk),
                                 [self = shared_from_this()](const asio::error_code& error, std::size_t size) {
                                     if (error)
                                         return self->close();
                                     self->m_in.append(self->m_chunk.data(), size);
                                     self->receive_body();
                                 });
    }

    void hand_over_upload() {
        m_upload->finish();
        disarm();  // the handler may keep a dialog open as long as the user likes
        mark(Activity::held);
        std::shared_ptr<TempFile> upload = std::move(m_upload);
        Upload request{m_upload_type, upload->path(), m_upload_size};
        // The reply holds the connection weakly: a handler that answers after the server has
        // stopped must not keep a socket alive past its loop. It holds the save's ticket until
        // it is called (the handler is done: the next save may begin before this answer is
        // out) or dropped unanswered.
        auto ticket = std::make_shared<std::shared_ptr<SaveSlot::Ticket>>(std::move(m_save_ticket));
        auto reply = [weak = weak_from_this(), shared = m_shared, upload, ticket](HookAnswer hook) mutable {
            ticket->reset();
            shared->replies.pass([&] {
                const std::shared_ptr<Connection> self = weak.lock();
                if (!self)
                    return;
                asio::post(self->m_socket.get_executor(), [self, upload, hook = std::move(hook)]() mutable {
                    upload->remove();  // the handler has read it: it replied
                    Answer answer = memory_answer(std::move(hook.body), hook.content_type);
                    answer.status = hook.status;
                    self->finish_with(std::move(answer), false);
                });
            });
        };
        try {
            m_shared->save_file.handle(std::move(request), std::move(reply));
        } catch (const std::exception&) {
            finish_with(status_only(500), false);
        }
    }

    // --- answers ---
    void finish_with(Answer answer, bool close_after) {
        if (m_closed)
            return;
        if (close_after)
            m_keep_alive = false;
        m_save_ticket.reset();
        m_answer = std::move(answer);
        std::string& out = m_out;
        out.clear();
        out += "HTTP/1.1 " + std::to_string(m_answer.status) + " ";
        out += reason_phrase(m_answer.status);
        out += "\r\n";
        out += m_answer.fields;
        if (!m_answer.content_type.empty())
            out += "content-type: " + m_answer.content_type + "\r\n";
        out += "content-length: " + std::to_string(m_answer.body_length()) + "\r\n";
        out +=
            "cross-origin-opener-policy: same-origin\r\n"
            "cross-origin-embedder-policy: require-corp\r\n"
            "cross-origin-resource-policy: same-origin\r\n"
            "cache-control: no-cache\r\n";
        out += m_keep_alive ? "connection: keep-alive\r\n\r\n" : "connection: close\r\n\r\n";

        bool send_file = m_answer.file.is_open() && !m_head_only && m_answer.length > 0;
        if (!m_head_only && !m_answer.file.is_open())
            out += m_answer.body;
        if (send_file && m_answer.length <= k_inline_file_bytes) {
            const std::size_t head_size = out.size();
            out.resize(head_size + m_answer.length);
            const ssize_t got = ::pread(m_answer.file.fd(), out.data() + head_size, m_answer.length,
                                        static_cast<off_t>(m_answer.offset));
            if (got != static_cast<ssize_t>(m_answer.length))
                return close();  // the file changed under us: the length sent would be wrong
            send_file = false;
        }
        mark(Activity::sending);
        arm_in(m_shared->limits.stall_limit);
        asio::async_write(m_socket, asio::buffer(out),
                          [self = shared_from_this(), send_file](const asio::error_code& error, std::size_t) {
                              if (error)
                                  return self->close();
                              if (send_file)
                                  return self->send_file_body();
                              self->answer_sent();
                          });
    }

    void send_file_body() {
        if (m_closed)
            return;
        while (m_answer.length > 0) {
            off_t offset = static_cast<off_t>(m_answer.offset);
            const std::size_t slice =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_answer.length, k_sendfile_slice));
            const ssize_t sent = ::sendfile(m_socket.native_handle(), m_answer.file.fd(), &offset, slice);
            if (sent > 0) {
                m_answer.offset += static_cast<std::uint64_t>(sent);
                m_answer.length -= static_cast<std::uint64_t>(sent);
                mark(Activity::sending);
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                arm_in(m_shared->limits.stall_limit);
                return m_socket.async_wait(tcp::socket::wait_write,
                                           [self = shared_from_this()](const asio::error_code& error) {
                                               if (error)
                                                   return self->close();
                                               self->send_file_body();
                                           });
            }
            return close();  // an error, or the file shrank
        }
        answer_sent();
    }

    void answer_sent() {
        m_answer = Answer{};
        if (m_keep_alive)
            return await_head();
        linger();
    }

    // Closes after an answer: stop sending, then read and drop whatever the client still
    // sends for a moment, so its unread body does not reset the connection before the
    // client has read the answer.
    void linger() {
        asio::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_in.clear();
        mark(Activity::draining);
        if (!m_linger_until)
            m_linger_until = Clock::now() + k_linger;
        arm(*m_linger_until);
        m_socket.async_read_some(asio::buffer(m_chunk),
                                 [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                                     if (error)
                                         return self->close();
                                     self->linger();
                                 });
    }

    std::shared_ptr<ServerShared> m_shared;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::array<char, 16384> m_chunk{};
    std::string m_in;   // received, not yet used
    std::string m_out;  // the answer being written
    Answer m_answer;
    std::uint16_t m_port = 0;  // the server's port this connection reached
    bool m_keep_alive = true;
    bool m_head_only = false;
    bool m_closed = false;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_timer_waiting = false;
    std::optional<Clock::time_point> m_head_started;
    std::optional<Clock::time_point> m_linger_until;
    std::atomic<Activity> m_activity{Activity::held};
    std::atomic<std::int64_t> m_since{0};

    std::shared_ptr<TempFile> m_upload;
    std::shared_ptr<SaveSlot::Ticket> m_save_ticket;
    Clock::time_point m_body_deadline = Clock::time_point::max();
    std::string m_upload_type;
    std::uint64_t m_upload_size = 0;
    std::uint64_t m_upload_left = 0;
};

bool ConnectionTable::admit(const std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Connection> victim;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_connections, [](const std::weak_ptr<Connection>& entry) { return entry.expired(); });
        if (m_connections.size() >= m_capacity) {
            // The lowest (rank, stalled since) goes: draining ones first, then the one stalled
            // longest. A body or answer that moved within the stall allowance is left alone.
            const std::int64_t stalled_before = (Clock::now() - m_evictable_stall).time_since_epoch().count();
            std::size_t chosen = m_connections.size();
            std::pair<int, std::int64_t> chosen_key{};
            for (std::size_t i = 0; i < m_connections.size(); ++i) {
                const auto entry = m_connections[i].lock();
                if (!entry)
                    continue;
                const Activity activity = entry->activity();
                const std::int64_t since = entry->stalled_since();
                if (activity == Activity::held)
                    continue;
                if ((activity == Activity::receiving || activity == Activity::sending) && since > stalled_before)
                    continue;
                const std::pair<int, std::int64_t> key{activity == Activity::draining ? 0 : 1, since};
                if (chosen == m_connections.size() || key < chosen_key) {
                    chosen = i;
                    chosen_key = key;
                }
            }
            if (chosen == m_connections.size())
                return false;
            victim = m_connections[chosen].lock();
            m_connections[chosen] = connection;
        } else {
            m_connections.push_back(connection);
        }
    }
    if (victim)
        victim->evict();
    return true;
}

void ConnectionTable::remove(const Connection* connection) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_connections, [connection](const std::weak_ptr<Connection>& entry) {
        const auto held = entry.lock();
        return !held || held.get() == connection;
    });
}

void serve_connection(const std::shared_ptr<ServerShared>& shared, tcp::socket socket) {
    auto connection = std::make_shared<Connection>(shared, std::move(socket));
    if (!shared->table.admit(connection))
        return;  // every connection is busy answering: this one closes unserved
    connection->start();
}

}  // namespace tesk::server
