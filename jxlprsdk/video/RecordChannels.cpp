/*
 * Drives two recording channels (indices 0 and 1, public channel numbers 1 and 2), each with its
 * own lock and AVI writer. Open creates a writer for the stored path. Start sets the video format
 * from the format source and adds an audio track. WriteFrame passes video or audio on and closes
 * the channel after a failed write or once its limit passes. OnFrame calls Start and WriteFrame
 * for every received frame, and changes of state go out through the notify callback with the
 * channel's path.
 */
#include "video/RecordChannels.h"

#include "video/RtspSession.h"

namespace jxlpr {

namespace {
// Message of channel 2 = message of channel 1 + 4.
constexpr int kChannel2Offset = 4;
} // namespace

// Any payload type other than JPEG or MPEG-4 records as H.264.
const char* RecordFourcc(uint16_t payloadType)
{
    switch (payloadType) {
    case kPayloadJpeg:
        return "MJPG";
    case kPayloadMpeg4:
        return "MP4V";
    default:
        return "H264";
    }
}

CRecordChannels::CRecordChannels(FormatSource format, Notify notify)
    : m_format(std::move(format)), m_notify(std::move(notify))
{
}

CRecordChannels::~CRecordChannels()
{
    // Both writers are closed here, so the files are finished before the channels are destroyed.
    Close(0);
    Close(1);
}

uint32_t CRecordChannels::Now() const { return m_clock ? m_clock() : kplat::TickCount(); }

void CRecordChannels::SetChannel(int channel, const std::string& path, uint32_t limitMs)
{
    // Any channel number other than 2 selects the first channel.
    Channel& ch = m_channels[channel == 2 ? 1 : 0];
    kplat::LockGuard guard(ch.lock);
    ch.path = path;
    ch.limitMs = limitMs;
}

int CRecordChannels::LastError(int channel) const { return m_channels[channel == 2 ? 1 : 0].lastError; }

void CRecordChannels::Send(int c, int message1)
{
    // Channel index 1 adds 4, so NET_MSG_RECORD_STARTED (256) becomes NET_MSG_RECORD2_STARTED
    // (260).
    if (m_notify)
        m_notify(message1 + (c == 1 ? kChannel2Offset : 0), m_channels[c].path.c_str());
}

bool CRecordChannels::IsOpen(int c)
{
    kplat::LockGuard guard(m_channels[c].lock);
    return m_channels[c].writer != nullptr;
}

bool CRecordChannels::Open(int c)
{
    Channel& ch = m_channels[c];
    kplat::LockGuard guard(ch.lock);
    // Opening a channel that is already open closes its current file first.
    if (ch.writer)
        CloseLocked(c);
    auto writer = std::make_unique<CAviWriter>();
    writer->SetPartSize(m_partSize);
    if (m_clock)
        writer->SetClock(m_clock);
    if (ch.path.empty() || !writer->Open(ch.path.c_str())) {
        // An empty path never reaches the writer and reports kOpenFailed.
        ch.lastError = ch.path.empty() ? CAviWriter::kOpenFailed : writer->LastError();
        return false;
    }
    ch.writer = std::move(writer);
    ch.lastError = 0;
    ch.open = true;
    // The new file stays unstarted until OnFrame sees a key frame.
    ch.started = false;
    return true;
}

bool CRecordChannels::Start(int c)
{
    Channel& ch = m_channels[c];
    kplat::LockGuard guard(ch.lock);
    if (!ch.writer)
        return false;
    ch.started = true;
    ch.startTick = Now();
    RecordFormat format = m_format ? m_format() : RecordFormat();
    ch.writer->SetVideo(format.width, format.height, format.frameRate, RecordFourcc(format.payloadType));
    ch.writer->AddAudioTrack();
    Send(c, NET_MSG_RECORD_STARTED);
    return true;
}

bool CRecordChannels::CloseLocked(int c)
{
    Channel& ch = m_channels[c];
    if (ch.writer) {
        ch.writer->ApplyFrameRateRule();
        ch.writer->Close();
        // The close's error is kept for LastError after the writer is gone.
        ch.lastError = ch.writer->LastError();
        ch.writer.reset();
    }
    ch.open = false;
    // Both channels forget their start, so a channel opened again starts on
    // its next key frame.
    ch.started = false;
    return true;
}

bool CRecordChannels::Close(int c)
{
    kplat::LockGuard guard(m_channels[c].lock);
    return CloseLocked(c);
}

bool CRecordChannels::WriteFrame(int c, const uint8_t* data, size_t length, const FrameRecord& record)
{
    Channel& ch = m_channels[c];
    kplat::LockGuard guard(ch.lock);
    if (!ch.writer)
        return false;
    bool ok = true;
    if (record.kind == 0)
        ok = ch.writer->WriteVideoFrame(data, length, record.keyFrame != 0);
    else if (record.kind == 1)
        ok = ch.writer->WriteAudio(0, data, length);
    if (!ok) {
        ch.lastError = ch.writer->LastError();
        CloseLocked(c);
        Send(c, NET_MSG_RECORD_WRITE_FAILED);
        // The failure is reported through the message and LastError, and the return value stays
        // true.
        return true;
    }
    // Limits apply only when limitMs is set. Unsigned subtraction handles tick wrap: a startTick
    // of 0xFFFFFF00 and a now of 0x100 give 512 ms.
    if (ch.limitMs != 0 && (Now() - ch.startTick > ch.limitMs || ch.writer->FileSize() > kRecordSizeLimit)) {
        CloseLocked(c);
        Send(c, NET_MSG_RECORD_LIMIT_REACHED);
    }
    return true;
}

void CRecordChannels::OnFrame(const uint8_t* data, size_t length, const FrameRecord& record)
{
    for (int c = 0; c < 2; ++c) {
        // A channel starts only on a key frame, so its file begins with a decodable picture.
        if (record.keyFrame && !m_channels[c].started.load() && IsOpen(c))
            Start(c);
        if (m_channels[c].started.load())
            WriteFrame(c, data, length, record);
    }
}

void CRecordChannels::PauseOpenChannels()
{
    for (Channel& ch : m_channels) {
        kplat::LockGuard guard(ch.lock);
        // A writer that is already paused is left as it is.
        if (ch.writer && !ch.writer->Paused())
            ch.writer->BeginPause();
    }
}

void CRecordChannels::CloseOnFormatChange()
{
    for (int c = 0; c < 2; ++c) {
        kplat::LockGuard guard(m_channels[c].lock);
        if (!m_channels[c].writer)
            continue;
        CloseLocked(c);
        // Only channels that had a writer send the message.
        Send(c, NET_MSG_RECORD_FORMAT_CHANGED);
    }
}

} // namespace jxlpr
