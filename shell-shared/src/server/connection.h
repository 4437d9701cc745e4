// One client connection of the local server: reads request heads within their deadline,
// answers them in order (pipelined requests included), receives the save-file body into a
// temporary file and closes idle or stalled connections. Every handler of a connection
// runs on the one event loop (a single thread) its socket belongs to.
#pragma once

#include "server/local_server.h"
#include "server/serve_file.h"

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace tesk::server {

class Connection;

// What a connection is doing, as the table weighs it for eviction.
enum class Activity : int {
    draining,   // reading and dropping a refused body after its answer: first to go
    waiting,    // waiting for a request head (idle, or sending one slowly)
    receiving,  // receiving a save body
    sending,    // writing an answer
    held,       // its save is with the handler (the dialog): never taken
};

// The live connections, bounded. When full, one is closed to make room: a draining one
// first, then the one stalled longest among those waiting for a head and those whose body
// or answer has made no progress for `evictable_stall`. Connections whose save is with the
// handler are never taken.
class ConnectionTable {
public:
    ConnectionTable(std::size_t capacity, std::chrono::milliseconds evictable_stall)
        : m_capacity(capacity), m_evictable_stall(evictable_stall) {}
    bool admit(const std::shared_ptr<Connection>& connection);  // false: the table is full
    void remove(const Connection* connection);

private:
    std::mutex m_mutex;
    std::size_t m_capacity;
    std::chrono::milliseconds m_evictable_stall;
    std::vector<std::weak_ptr<Connection>> m_connections;
};

// The one save at a time: a ticket is held from an accepted save head until its handler has
// replied; while one is out, try_take gives nothing.
class SaveSlot {
public:
    struct Ticket {
        explicit Ticket(std::shared_ptr<std::atomic<bool>> busy) : m_busy(std::move(busy)) {}
        ~Ticket() { m_busy->store(false); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        std::shared_ptr<std::atomic<bool>> m_busy;
    };

    std::shared_ptr<Ticket> try_take() {
        if (m_busy->exchange(true))
            return nullptr;
        return std::make_shared<Ticket>(m_busy);
    }

private:
    // Shared with the tickets, which a late handler may hold past the server.
    std::shared_ptr<std::atomic<bool>> m_busy = std::make_shared<std::atomic<bool>>(false);
};

// Lets a save handler's late reply reach the event loop only while the server runs.
class ReplyGate {
public:
    template <typename Post>
    void pass(Post post) {
        std::lock_guard lock(m_mutex);
        if (m_open)
            post();
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }

private:
    std::mutex m_mutex;
    bool m_open = true;
};

// What every connection reads; built once by the server.
struct ServerShared {
    ServerShared(ServedFolder folder_, std::string recovery_page_, SaveFileHook save_file_,
                 std::filesystem::path upload_folder_, ServerLimits limits_)
        : folder(std::move(folder_)),
          recovery_page(std::move(recovery_page_)),
          save_file(std::move(save_file_)),
          upload_folder(std::move(upload_folder_)),
          limits(limits_),
          table(limits_.max_connections, limits_.evictable_stall) {}

    ServedFolder folder;
    std::string recovery_page;
    SaveFileHook save_file;
    std::filesystem::path upload_folder;
    ServerLimits limits;
    ConnectionTable table;
    SaveSlot saves;
    ReplyGate replies;
};

// Takes an accepted socket and serves it, on its socket's loop, until it closes.
void serve_connection(const std::shared_ptr<ServerShared>& shared, asio::ip::tcp::socket socket);

}  // namespace tesk::server
