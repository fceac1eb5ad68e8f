/*
 * Carries bytes from one writer to one reader through a fixed ring buffer, optionally grouped into
 * frames. Write copies each piece into the ring under the lock, wrapping at the end. In frame mode
 * it adds the piece to the pending frame, which CloseFrame queues when endOfFrame is 1 or EndFrame
 * is called. ReadFrame takes whole queued frames, and Read takes raw byte counts; both copy out
 * through CopyOut. The data event wakes a waiting Read, and the space event releases a writer in
 * blocking mode.
 */
#include "video/BufferConduit.h"

#include <cstring>
#include <new>

namespace jxlpr {

namespace {
// A blocked writer is woken when the reader has left fewer bytes than this.
constexpr int kSpaceWakeBytes = 1024;
// A blocking Write waits at most this long for the space event, then returns false.
constexpr uint32_t kWriteWaitMs = 1000;
} // namespace

CBufferConduit::CBufferConduit() = default;

CBufferConduit::~CBufferConduit() { Free(); }

bool CBufferConduit::Init(int capacity, int blockingWrite, int lowWater, int frameMode)
{
    kplat::LockGuard guard(m_lock);
    // A second Init leaves the conduit as it is, ring included.
    if (m_initialised)
        return false;
    m_initialised = true;
    m_ring.reset();
    m_capacity = 0;
    // With a capacity of 0 or less, or a failed allocation, there is no ring: Init returns false
    // and Write then refuses every piece.
    if (capacity > 0) {
        m_ring.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
        if (m_ring)
            m_capacity = capacity;
    }
    m_lowWater = lowWater;
    m_blocking = blockingWrite;
    m_frameMode = frameMode;
    m_stored = 0;
    m_readOffset = 0;
    m_writeOffset = 0;
    m_partialLength = 0;
    m_frameCount = 0;
    m_frames.clear();
    m_aborted = false;
    // The first frame starts at the start of the ring.
    m_frameStart = m_ring.get();
    return m_ring != nullptr;
}

void CBufferConduit::Free()
{
    kplat::LockGuard guard(m_lock);
    m_ring.reset();
    m_frameStart = nullptr;
    m_capacity = 0;
    m_stored = 0;
    m_readOffset = 0;
    m_writeOffset = 0;
    m_partialLength = 0;
    m_frameCount = 0;
    m_frames.clear();
}

void CBufferConduit::Reset()
{
    kplat::LockGuard guard(m_lock);
    m_readOffset = 0;
    m_writeOffset = 0;
    m_stored = 0;
    m_aborted = false;
    // Releases a writer blocked waiting for space.
    m_spaceEvent.Set();
    m_frames.clear();
    m_partialLength = 0;
    m_frameCount = 0;
    m_frameStart = m_ring.get();
}

void CBufferConduit::CloseFrame(int tag, int key, int flags)
{
    m_frames.push_back(FrameHeader{m_frameStart, m_partialLength, tag, key, flags});
    ++m_frameCount;
    // The next frame begins where writing stands; after an exact-fit wrap, that is the start of
    // the ring.
    m_frameStart = m_ring.get() + m_writeOffset;
    m_partialLength = 0;
}

bool CBufferConduit::Write(const uint8_t* data, int length, int endOfFrame, int tag, int key)
{
    // Abort is checked before the wait and again after it, since Abort sets the space event to
    // release a waiting writer.
    if (m_aborted.load())
        return false;
    if (m_blocking.load() != 0) {
        // The wait runs without the lock, so the reader can drain the ring meanwhile.
        if (!m_spaceEvent.Wait(kWriteWaitMs))
            return false;
        if (m_aborted.load())
            return false;
    }
    kplat::LockGuard guard(m_lock);
    if (!m_ring || length < 0 || (length > 0 && !data))
        return false;
    // Example: with capacity 100 and 90 stored, a 20-byte piece is refused and a 10-byte piece
    // fits.
    if (length > m_capacity - m_stored) {
        // No room: nothing of this piece is written. Earlier pieces of the
        // frame stay, so the writer may offer the piece again.
        m_dataEvent.Set();
        return false;
    }
    // Example: with capacity 100 and the write offset at 90, a 25-byte piece puts 10 bytes at the
    // end and 15 at the start, leaving the offset at 15. An exact fit of 10 bytes takes the second
    // branch and leaves the offset at 0.
    int room = m_capacity - m_writeOffset;
    if (room > length) {
        std::memcpy(m_ring.get() + m_writeOffset, data, static_cast<size_t>(length));
        m_writeOffset += length;
    } else {
        std::memcpy(m_ring.get() + m_writeOffset, data, static_cast<size_t>(room));
        std::memcpy(m_ring.get(), data + room, static_cast<size_t>(length - room));
        m_writeOffset = length - room;
    }
    m_stored += length;
    if (m_frameMode != 0) {
        m_partialLength += length;
        // Only endOfFrame == 1 closes a frame, and only a non-empty one; key is cut to a byte, so
        // 1 stays 1 and 256 becomes 0.
        if (endOfFrame == 1 && m_partialLength > 0)
            CloseFrame(tag, static_cast<uint8_t>(key), 0);
    }
    m_dataEvent.Set();
    return true;
}

void CBufferConduit::EndFrame(int tag, int flags)
{
    kplat::LockGuard guard(m_lock);
    // Nothing is pending when the last Write already closed the frame, so no empty frame is ever
    // queued.
    if (m_frameMode != 0 && m_partialLength > 0)
        CloseFrame(tag, 0, flags);
}

// The caller holds the lock and passes length ≤ m_stored; the wrap rule matches Write's, so an
// exact fit leaves the read offset at 0.
void CBufferConduit::CopyOut(uint8_t* buffer, int length)
{
    int toEnd = m_capacity - m_readOffset;
    if (toEnd > length) {
        std::memcpy(buffer, m_ring.get() + m_readOffset, static_cast<size_t>(length));
        m_readOffset += length;
    } else {
        std::memcpy(buffer, m_ring.get() + m_readOffset, static_cast<size_t>(toEnd));
        std::memcpy(buffer + toEnd, m_ring.get(), static_cast<size_t>(length - toEnd));
        m_readOffset = length - toEnd;
    }
    m_stored -= length;
}

void CBufferConduit::SignalSpaceAfterRead()
{
    // Applies only in blocking mode, once fewer than kSpaceWakeBytes remain.
    if (m_blocking.load() != 0 && m_stored < kSpaceWakeBytes)
        m_spaceEvent.Set();
}

int CBufferConduit::ReadFrame(uint8_t* buffer, int size, int* framesLeft, FrameHeader* header, uint32_t timeoutMs)
{
    if (m_aborted.load() || !buffer || m_frameMode == 0)
        return 0;
    kplat::LockGuard guard(m_lock);
    bool blocking = m_blocking.load() != 0;
    // Below the low-water mark, a blocked writer is released ahead of the read.
    if (blocking && m_stored < m_lowWater)
        m_spaceEvent.Set();
    if (m_stored == 0 || m_frames.empty()) {
        if (blocking)
            m_spaceEvent.Set();
        // With nothing queued, the data event is reset, so a later wait on it lasts until the next
        // Write.
        m_dataEvent.Reset();
        return 0;
    }
    // A queued frame is complete in the ring: there is nothing to wait for
    // (and waiting here, under the lock, would only hold up the writer).
    const FrameHeader front = m_frames.front();
    if (header)
        *header = front;
    if (front.length > size)
        return 0;
    m_frames.pop_front();
    --m_frameCount;
    // The stored count, not the distance between the offsets (which is 0
    // both for an empty and for an exactly full ring), says what is there.
    if (front.length > m_stored - m_partialLength) {
        if (blocking)
            m_spaceEvent.Set();
        m_dataEvent.Reset();
        return 0;
    }
    CopyOut(buffer, front.length);
    SignalSpaceAfterRead();
    // *framesLeft is set only when a frame is returned.
    if (framesLeft)
        *framesLeft = static_cast<int>(m_frames.size());
    return front.length;
}

int CBufferConduit::Read(uint8_t* buffer, int length, int* remaining, uint32_t timeoutMs)
{
    if (m_aborted.load() || !buffer)
        return 0;
    // GetDataSize takes the lock itself, so this runs before the lock is held below.
    if (m_blocking.load() != 0 && GetDataSize() < m_lowWater)
        m_spaceEvent.Set();
    // The wait's outcome is ignored: the stored count under the lock decides what is read.
    m_dataEvent.Wait(timeoutMs);
    if (m_aborted.load())
        return 0;
    kplat::LockGuard guard(m_lock);
    // Exactly length bytes or 0; on 0, *remaining is left untouched.
    if (length <= 0 || length > m_stored || !m_ring) {
        if (m_blocking.load() != 0)
            m_spaceEvent.Set();
        m_dataEvent.Reset();
        return 0;
    }
    CopyOut(buffer, length);
    SignalSpaceAfterRead();
    if (remaining)
        *remaining = m_stored;
    return length;
}

void CBufferConduit::Abort()
{
    // The flag is atomic, so no lock is taken; setting both events wakes a blocked writer and a
    // waiting reader, which then see the flag.
    m_aborted = true;
    m_dataEvent.Set();
    m_spaceEvent.Set();
}

// The counter is taken by reference, so it is read while the lock is held.
int CBufferConduit::Locked(const int& counter)
{
    kplat::LockGuard guard(m_lock);
    return counter;
}

int CBufferConduit::GetDataSize() { return Locked(m_stored); }
int CBufferConduit::GetBufferSize() { return Locked(m_capacity); }
int CBufferConduit::GetFrameCount() { return Locked(m_frameCount); }
int CBufferConduit::ReadOffset() { return Locked(m_readOffset); }
int CBufferConduit::WriteOffset() { return Locked(m_writeOffset); }

} // namespace jxlpr
