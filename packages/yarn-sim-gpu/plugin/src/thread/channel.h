// An unbounded request channel with one receiver, and a one-shot reply whose receiving side
// is a callback.
//
// Channel: send from any thread; the receiver blocks in receive() until a request arrives or
// the sending side has gone. When the receiver goes, the requests still queued are released
// there, and later sends release theirs at once: a request's reply then answers as dropped.
// A stop (the application's end) makes receive() answer nothing at once, queued requests or
// not; the receiver then releases them as it goes.
//
// Reply: the sending end of a one-shot. send() runs the callback with the value; an end
// released without sending runs it with nothing, so no caller ever waits for an answer
// that cannot come and no thread is parked waiting for one. The callback runs on the
// thread that sends or releases, and must not throw.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tesk::yarn_sim {

template <typename T>
class Reply {
public:
    using Receive = std::function<void(std::optional<T>)>;

    Reply() = default;
    explicit Reply(Receive receive) : m_receive(std::move(receive)) {}
    Reply(Reply&& other) noexcept : m_receive(std::exchange(other.m_receive, nullptr)) {}
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            close();
            m_receive = std::exchange(other.m_receive, nullptr);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { close(); }

    void send(T value) {
        if (Receive receive = std::exchange(m_receive, nullptr))
            receive(std::move(value));
    }

    // Lets the end go without answering: for a caller that answers by other means.
    void disarm() { m_receive = nullptr; }

private:
    void close() {
        if (Receive receive = std::exchange(m_receive, nullptr))
            receive(std::nullopt);
    }
    Receive m_receive;
};

template <typename T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<T> queue;
        bool sender_gone = false;
        bool receiver_gone = false;
        bool stopped = false;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        Sender(Sender&&) noexcept = default;
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() {
            if (!m_shared)
                return;
            std::lock_guard lock(m_shared->mutex);
            m_shared->sender_gone = true;
            m_shared->arrived.notify_one();
        }
        // False when the receiver has gone; the request is then released here.
        bool send(T item) const {
            {
                std::lock_guard lock(m_shared->mutex);
                if (!m_shared->receiver_gone) {
                    m_shared->queue.push_back(std::move(item));
                    m_shared->arrived.notify_one();
                    return true;
                }
            }
            T released = std::move(item);
            return false;
        }
        // Stops the receiver from any thread, for as long as the channel lives; holds no
        // reference that keeps the channel (and the requests in it) alive.
        std::function<void()> stopper() const {
            return [weak = std::weak_ptr<Shared>(m_shared)] {
                if (auto shared = weak.lock()) {
                    std::lock_guard lock(shared->mutex);
                    shared->stopped = true;
                    shared->arrived.notify_all();
                }
            };
        }

    private:
        std::shared_ptr<Shared> m_shared;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() { close(); }

        // The next request, or nothing once the sender has gone and the queue is empty, or
        // once the channel was stopped.
        std::optional<T> receive() {
            std::unique_lock lock(m_shared->mutex);
            m_shared->arrived.wait(
                lock, [&] { return !m_shared->queue.empty() || m_shared->sender_gone || m_shared->stopped; });
            if (m_shared->queue.empty() || m_shared->stopped)
                return std::nullopt;
            T item = std::move(m_shared->queue.front());
            m_shared->queue.pop_front();
            return item;
        }
        // Refuses later sends and releases what is queued, on this thread.
        void close() {
            if (!m_shared)
                return;
            std::deque<T> left;
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->receiver_gone = true;
                left.swap(m_shared->queue);
            }
        }

    private:
        std::shared_ptr<Shared> m_shared;
    };

    static std::pair<Sender, Receiver> open() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace tesk::yarn_sim
