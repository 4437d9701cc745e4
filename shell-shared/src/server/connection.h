// One client connection of the local server: reads request heads within their deadline,
// answers them in order (pipelined requests included), receives the save-file body into a
// temporary file and closes idle or stalled connections. Every handler of a connection
// runs on the one event loop (a single thread) its socket belongs to.
#pragma once

#include "server/local_server.h"
#include "server/serve_file.h"

#include <asio/ip/tcp.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace tesk::server {

class Connection;

// The live connections, bounded. When full, the connection that has waited longest for a
// request head (idle or sending slowly) is closed to make room; connections busy with an
// answer or a save are never taken.
class ConnectionTable {
public:
    explicit ConnectionTable(std::size_t capacity) : m_capacity(capacity) {}
    bool admit(const std::shared_ptr<Connection>& connection);  // false: the table is full
    void remove(const Connection* connection);

private:
    std::mutex m_mutex;
    std::size_t m_capacity;
    std::vector<std::weak_ptr<Connection>> m_connections;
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
          table(limits_.max_connections) {}

    ServedFolder folder;
    std::string recovery_page;
    SaveFileHook save_file;
    std::filesystem::path upload_folder;
    ServerLimits limits;
    ConnectionTable table;
    ReplyGate replies;
};

// Takes an accepted socket and serves it, on its socket's loop, until it closes.
void serve_connection(const std::shared_ptr<ServerShared>& shared, asio::ip::tcp::socket socket);

}  // namespace tesk::server
