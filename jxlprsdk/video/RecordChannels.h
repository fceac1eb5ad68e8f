// The recording interface of a video source: two independent channels that
// write the received, still encoded frames into AVI files. A channel is
// opened with a path, starts on the first key frame, takes every following
// frame and is closed on request, after a failed write, at its limit, or
// when the stream's format changed at a reconnect.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Sync.h"
#include "video/AviWriter.h"

namespace jxlpr {

// Messages of the channels; their data is the channel's path text.
constexpr int NET_MSG_RECORD_STARTED = 256;
constexpr int NET_MSG_RECORD_WRITE_FAILED = 257;
constexpr int NET_MSG_RECORD_FORMAT_CHANGED = 258;
constexpr int NET_MSG_RECORD_LIMIT_REACHED = 259;
constexpr int NET_MSG_RECORD2_STARTED = 260;
constexpr int NET_MSG_RECORD2_WRITE_FAILED = 261;
constexpr int NET_MSG_RECORD2_FORMAT_CHANGED = 262;
constexpr int NET_MSG_RECORD2_LIMIT_REACHED = 263;

// A channel with a time limit is also closed past this file size.
constexpr uint64_t kRecordSizeLimit = 2000000000ull;

// The record that goes with every frame written to a channel.
struct FrameRecord {
    uint16_t payloadType;
    uint16_t reserved1[3];
    uint16_t width;
    uint16_t height;
    uint16_t nalType;
    uint16_t keyFrame;
    uint16_t kind; // 0 video, 1 audio
    uint16_t reserved2;
    uint32_t timestamp; // RTP time stamp, host order
};
static_assert(sizeof(FrameRecord) == 24, "frame record layout");

// The stream format a channel records.
struct RecordFormat {
    uint16_t payloadType = 96;
    int width = 0;
    int height = 0;
    int frameRate = 25;
};

// The four-character code of a payload type: "H264", "MJPG" or "MP4V".
const char* RecordFourcc(uint16_t payloadType);

class IRecord {
public:
    virtual ~IRecord() = default;
    virtual bool IsOpen1() = 0;
    virtual bool IsOpen2() = 0;
    virtual void Lock1() = 0;
    virtual void Unlock1() = 0;
    virtual bool WriteFrame1(const uint8_t* data, size_t length, const FrameRecord& record) = 0;
    virtual void Lock2() = 0;
    virtual void Unlock2() = 0;
    virtual bool WriteFrame2(const uint8_t* data, size_t length, const FrameRecord& record) = 0;
    virtual bool Open1() = 0;
    virtual bool Close1() = 0;
    virtual bool Open2() = 0;
    virtual bool Close2() = 0;
    virtual bool IsStarted1() = 0;
    virtual bool Start1() = 0;
    virtual bool IsStarted2() = 0;
    virtual bool Start2() = 0;
};

class CRecordChannels : public IRecord {
public:
    using FormatSource = std::function<RecordFormat()>;
    using Notify = std::function<void(int message, const char* path)>;

    CRecordChannels(FormatSource format, Notify notify);
    ~CRecordChannels() override;

    // Path and time limit (ms, 0 none) of channel 1 or 2, used by its next
    // Open. A path names a new file: an existing file is not replaced.
    void SetChannel(int channel, const std::string& path, uint32_t limitMs);
    // The last error of the channel's writer (CAviWriter::Error).
    int LastError(int channel) const;
    // For tests: the part size of files opened from now on, and the clock.
    void SetPartSize(uint64_t bytes) { m_partSize = bytes; }
    void SetClock(std::function<uint32_t()> clock) { m_clock = std::move(clock); }

    bool IsOpen1() override { return IsOpen(0); }
    bool IsOpen2() override { return IsOpen(1); }
    void Lock1() override { m_channels[0].lock.Lock(); }
    void Unlock1() override { m_channels[0].lock.Unlock(); }
    bool WriteFrame1(const uint8_t* data, size_t length, const FrameRecord& record) override
    {
        return WriteFrame(0, data, length, record);
    }
    void Lock2() override { m_channels[1].lock.Lock(); }
    void Unlock2() override { m_channels[1].lock.Unlock(); }
    bool WriteFrame2(const uint8_t* data, size_t length, const FrameRecord& record) override
    {
        return WriteFrame(1, data, length, record);
    }
    bool Open1() override { return Open(0); }
    bool Close1() override { return Close(0); }
    bool Open2() override { return Open(1); }
    bool Close2() override { return Close(1); }
    bool IsStarted1() override { return m_channels[0].started.load(); }
    bool Start1() override { return Start(0); }
    bool IsStarted2() override { return m_channels[1].started.load(); }
    bool Start2() override { return Start(1); }

    // What a source does with each finished frame: starts the open channels
    // on a key frame and writes to the started ones.
    void OnFrame(const uint8_t* data, size_t length, const FrameRecord& record);
    // A reconnect: a pause begins in every open channel.
    void PauseOpenChannels();
    // The stream's format changed at a reconnect: open channels are closed.
    void CloseOnFormatChange();

private:
    struct Channel {
        kplat::CriticalSection lock{4000};
        std::unique_ptr<CAviWriter> writer;
        std::atomic<bool> open{false};
        std::atomic<bool> started{false};
        std::string path;
        uint32_t limitMs = 0;
        uint32_t startTick = 0;
        int lastError = 0;
    };

    bool IsOpen(int c);
    bool Open(int c);
    bool Start(int c);
    bool Close(int c);
    bool CloseLocked(int c);
    bool WriteFrame(int c, const uint8_t* data, size_t length, const FrameRecord& record);
    void Send(int c, int message1);
    uint32_t Now() const;

    FormatSource m_format;
    Notify m_notify;
    Channel m_channels[2];
    uint64_t m_partSize = CAviWriter::kDefaultPartSize;
    std::function<uint32_t()> m_clock;
};

} // namespace jxlpr
