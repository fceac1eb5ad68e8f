// Bit-rate and frame-rate measurement of a received stream over windows of
// the millisecond tick count (wrap-safe).
#pragma once

#include <cstdint>

namespace jxlpr {

// kbit/s of payload, measured over windows of just over one second.
class BitRateMeter {
public:
    void Start(uint32_t now)
    {
        m_windowStart = now;
        m_bytes = 0;
    }
    // Adds bytes; true when a window closed, with its rate in *kbps.
    bool Add(uint32_t bytes, uint32_t now, int32_t* kbps)
    {
        m_bytes += bytes;
        uint32_t elapsed = now - m_windowStart;
        if (elapsed <= kWindowMs)
            return false;
        *kbps = static_cast<int32_t>(m_bytes * 8 / elapsed);
        Start(now);
        return true;
    }

    static constexpr uint32_t kWindowMs = 1000;

private:
    uint32_t m_windowStart = 0;
    uint64_t m_bytes = 0;
};

// Complete frames per second over windows of just over five seconds. The
// first frame of a stream only opens the first window.
class FrameRateMeter {
public:
    void Reset() { m_started = false; }
    // Counts a complete frame; true when a window closed, with its rate in *fps.
    bool Frame(uint32_t now, int32_t* fps)
    {
        if (!m_started) {
            m_started = true;
            m_windowStart = now;
            m_frames = 0;
            return false;
        }
        ++m_frames;
        uint32_t elapsed = now - m_windowStart;
        if (elapsed <= kWindowMs)
            return false;
        *fps = static_cast<int32_t>(static_cast<uint64_t>(m_frames) * 1000 / elapsed);
        m_windowStart = now;
        m_frames = 0;
        return true;
    }

    static constexpr uint32_t kWindowMs = 5000;

private:
    bool m_started = false;
    uint32_t m_windowStart = 0;
    uint32_t m_frames = 0;
};

} // namespace jxlpr
