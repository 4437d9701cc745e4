#include "digest_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tesk::host {
namespace {

// Blocks of 1 MiB: large enough that handing one over costs nothing beside hashing it, few
// enough that a package never waits twice in memory (the receiver waits for a free block).
constexpr std::size_t k_block_bytes = std::size_t{1} << 20;
constexpr std::size_t k_blocks = 4;

}  // namespace

DigestThread::DigestThread() {
    try {
        for (std::size_t i = 0; i < k_blocks; ++i)
            m_free.push_back(Block{std::make_unique<std::uint8_t[]>(k_block_bytes), 0});
        m_filling = std::move(m_free.back());
        m_free.pop_back();
        m_thread = std::thread([this] { run(); });
    } catch (const std::exception&) {
        // No memory or no thread: hash on the receiving thread.
        m_free.clear();
        m_filling = Block{};
    }
}

DigestThread::~DigestThread() { stop(); }

void DigestThread::update(std::span<const std::uint8_t> piece) {
    if (!m_thread.joinable()) {
        m_hasher.update(piece);
        return;
    }
    while (!piece.empty()) {
        const std::size_t room = std::min(piece.size(), k_block_bytes - m_filling.length);
        std::memcpy(m_filling.bytes.get() + m_filling.length, piece.data(), room);
        m_filling.length += room;
        piece = piece.subspan(room);
        if (m_filling.length == k_block_bytes)
            hand_over();
    }
}

void DigestThread::hand_over() {
    std::unique_lock lock(m_mutex);
    m_full.push_back(std::move(m_filling));
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_filling = std::move(m_free.back());
    m_free.pop_back();
    m_filling.length = 0;
}

void DigestThread::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_full.empty(); });
        if (m_full.empty())
            return;  // ending, and everything handed over is hashed
        Block block = std::move(m_full.front());
        m_full.pop_front();
        lock.unlock();
        m_hasher.update({block.bytes.get(), block.length});
        lock.lock();
        m_free.push_back(std::move(block));
        m_changed.notify_all();
    }
}

void DigestThread::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::array<std::uint8_t, 64> DigestThread::finish() {
    if (m_thread.joinable()) {
        if (m_filling.length > 0) {
            std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(m_filling));
        }
        stop();
    }
    return m_hasher.finish();
}

}  // namespace tesk::host
