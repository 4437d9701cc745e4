// The BLAKE2b-512 of a download taken on a thread of its own while the bytes arrive, so that
// hashing and receiving overlap instead of adding up: the receiving thread only copies each
// piece into one of a few fixed blocks (reused, so their pages are touched once) and hands
// full blocks over; finish waits for the last block and answers the digest.
//
// Thread rules: update and finish from one thread (the receiving one). When no thread can be
// started, the pieces are hashed on the calling thread instead; the digest is the same.
#pragma once

#include "host/minisign.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace tesk::host {

class DigestThread {
public:
    DigestThread();
    ~DigestThread();  // stops and joins the thread when finish was not called (a failed download)
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    void update(std::span<const std::uint8_t> piece);
    std::array<std::uint8_t, 64> finish();

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length = 0;
    };
    void run();
    void hand_over();
    void stop();

    MinisignHasher m_hasher;  // the thread's alone while it runs
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_full;  // waiting to be hashed, in order
    std::vector<Block> m_free;
    Block m_filling;
    bool m_ending = false;
    std::thread m_thread;  // not joinable: pieces are hashed inline
};

}  // namespace tesk::host
