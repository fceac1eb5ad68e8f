// The frame conduit between the video source (one writer) and the display
// (one reader): a bounded byte ring with a queue of per-frame records.
//
// Frames lie in the ring back to back, in queue order, each possibly wrapping
// from the end of the ring to its start; a frame's record is queued only
// after all its bytes are in the ring. One lock covers the ring, the offsets,
// the counters and the queue; the data event wakes a reader of the byte
// stream and the space event a writer in blocking mode. Abort (from any
// thread) makes every waiting and later Write, Read and ReadFrame return at
// once until Reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/Sync.h"

namespace jxlpr {

// The conduit of a camera connection.
constexpr int kConduitCapacity = 0x800000; // 8 MiB
constexpr int kConduitLowWater = 0x20000;  // 128 KiB

struct FrameHeader {
    uint8_t* start;  // where the frame begins in the ring (informational)
    int32_t length;  // bytes
    int32_t tag;     // Write: its tag; EndFrame: its tag
    int32_t key;     // Write: the key-frame flag (0 or 1); EndFrame: 0
    int32_t flags;   // Write: 0; EndFrame: its flags
};

class CIConduit {
public:
    virtual ~CIConduit() = default;
    // capacity in bytes, blocking writes, low-water mark in bytes, frame mode.
    virtual bool Init(int capacity, int blockingWrite, int lowWater, int frameMode) = 0;
    virtual void Free() = 0;
    virtual void Reset() = 0;
    virtual void SetBlocking(int blocking) = 0;
    // Byte-stream read of exactly length bytes: length, or 0 when fewer are stored.
    virtual int Read(uint8_t* buffer, int length, int* remaining, uint32_t timeoutMs) = 0;
    virtual bool Write(const uint8_t* data, int length, int endOfFrame, int tag, int key) = 0;
    virtual int GetDataSize() = 0;
    virtual int GetBufferSize() = 0;
    virtual int GetFrameCount() = 0;
    virtual void EndFrame(int tag, int flags) = 0;
    // The oldest frame: its length, or 0 (nothing queued, aborted, or the
    // frame is larger than size: it then stays queued and *header shows it).
    virtual int ReadFrame(uint8_t* buffer, int size, int* framesLeft, FrameHeader* header, uint32_t timeoutMs) = 0;
    virtual void Abort() = 0;
};

class CBufferConduit final : public CIConduit {
public:
    CBufferConduit();
    ~CBufferConduit() override;
    CBufferConduit(const CBufferConduit&) = delete;
    CBufferConduit& operator=(const CBufferConduit&) = delete;

    bool Init(int capacity, int blockingWrite, int lowWater, int frameMode) override;
    void Free() override;
    void Reset() override;
    void SetBlocking(int blocking) override { m_blocking = blocking; }
    int Read(uint8_t* buffer, int length, int* remaining, uint32_t timeoutMs) override;
    bool Write(const uint8_t* data, int length, int endOfFrame, int tag, int key) override;
    int GetDataSize() override;
    int GetBufferSize() override;
    int GetFrameCount() override;
    void EndFrame(int tag, int flags) override;
    int ReadFrame(uint8_t* buffer, int size, int* framesLeft, FrameHeader* header, uint32_t timeoutMs) override;
    void Abort() override;

    // The ring positions, for tests of the wrap-around.
    int ReadOffset();
    int WriteOffset();

private:
    // Queues the frame being written (caller holds the lock).
    void CloseFrame(int tag, int key, int flags);
    // Copies length bytes out of the ring from the read offset and advances it.
    void CopyOut(uint8_t* buffer, int length);
    // Space for a blocked writer once the reader has drained the ring.
    void SignalSpaceAfterRead();
    // One of the counters, read under the lock.
    int Locked(const int& counter);

    kplat::CriticalSection m_lock{4000};
    bool m_initialised = false;
    kplat::Event m_dataEvent{true, false};
    kplat::Event m_spaceEvent{false, true};
    int m_capacity = 0;
    int m_stored = 0;
    std::unique_ptr<uint8_t[]> m_ring;
    uint8_t* m_frameStart = nullptr;
    int m_readOffset = 0;
    int m_writeOffset = 0;
    std::atomic<bool> m_aborted{false};
    int m_lowWater = 0;
    std::atomic<int> m_blocking{0};
    std::deque<FrameHeader> m_frames;
    int m_partialLength = 0;
    int m_frameCount = 0;
    int m_frameMode = 0;
};

} // namespace jxlpr
