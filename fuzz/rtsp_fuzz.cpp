// libFuzzer target: what the camera sends on the RTSP connection.
//
// The input is read as an RTSP reply (reply framing, challenge, session id,
// server ports, SDP) and as an interleaved stream fed in pieces whose sizes
// come from the first byte; its RTP items go through the H.264
// depacketiser and its RTCP items through the receiver report. Beyond the
// sanitizers, the target checks that the interleaved items do not depend
// on how the bytes were split and that no frame outgrows its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "video/H264Depacketizer.h"
#include "video/Interleaved.h"
#include "video/RtcpReport.h"
#include "video/RtspSession.h"

namespace {

struct Item {
    jxlpr::InterleavedParser::Kind kind;
    int channel;
    std::string data;
    bool operator==(const Item& o) const { return kind == o.kind && channel == o.channel && data == o.data; }
};

std::vector<Item> ParseInPieces(const uint8_t* data, size_t size, size_t piece)
{
    using Kind = jxlpr::InterleavedParser::Kind;
    static jxlpr::InterleavedParser parser; // large: kept off the stack
    parser.Reset();
    std::vector<Item> items;
    for (size_t pos = 0; pos < size; pos += piece) {
        const uint8_t* p = data + pos;
        size_t left = piece < size - pos ? piece : size - pos;
        while (left > 0) {
            jxlpr::InterleavedParser::Item item;
            size_t used = parser.Feed(p, left, &item);
            if (used > left)
                std::abort();
            p += used;
            left -= used;
            if (item.kind == Kind::None)
                break;
            if (item.kind == Kind::Packet &&
                (item.channel < 0 || item.channel > jxlpr::kMaxInterleavedChannel || item.length < 1 ||
                 item.length > jxlpr::kMaxInterleavedPayload))
                std::abort();
            if (item.kind == Kind::Text && (item.length < 1 || item.length > jxlpr::kMaxInterleavedText))
                std::abort();
            std::string bytes;
            if (item.data)
                bytes.assign(reinterpret_cast<const char*>(item.data), static_cast<size_t>(item.length));
            items.push_back(Item{item.kind, item.channel, bytes});
        }
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reply parsers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    int end = jxlpr::FindReplyEnd(text.data(), text.size(), jxlpr::kMaxRtspReply);
    if (end > static_cast<int>(size) || end > jxlpr::kMaxRtspReply)
        std::abort();
    std::string realm, nonce;
    jxlpr::ParseChallenge(text, &realm, &nonce);
    if (realm.size() > 64 || nonce.size() > 64)
        std::abort();
    if (jxlpr::ExtractSessionId(text).size() > 31)
        std::abort();
    uint16_t rtp = 0, rtcp = 0;
    jxlpr::ParseServerPorts(text, &rtp, &rtcp);
    jxlpr::SdpInfo sdp = jxlpr::ParseSdp(text.data(), text.size());
    if (sdp.decoderConfigLength < 0 || sdp.decoderConfigLength > 256)
        std::abort();

    // The interleaved stream, whole and in pieces.
    if (size == 0)
        return 0;
    size_t piece = 1 + data[0] % 16;
    std::vector<Item> whole = ParseInPieces(data + 1, size - 1, size);
    std::vector<Item> pieces = ParseInPieces(data + 1, size - 1, piece);
    if (!(whole == pieces))
        std::abort();

    static jxlpr::H264Depacketizer depacketizer(1 << 16);
    depacketizer.Reset();
    depacketizer.SetFrameLimit(1 + data[0] * 64u);
    jxlpr::RtcpReporter reporter(0x12345678);
    for (const Item& item : whole) {
        if (item.kind != jxlpr::InterleavedParser::Kind::Packet)
            continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(item.data.data());
        int length = static_cast<int>(item.data.size());
        if (item.channel == 0) {
            jxlpr::RtpPacketView view;
            if (jxlpr::ParseRtpPacket(p, length, &view)) {
                if (view.payload < p || view.payloadLength < 0 || view.payload + view.payloadLength > p + length)
                    std::abort();
                reporter.OnRtpSequence(view.sequence);
            }
            if (depacketizer.Push(p, length) == jxlpr::H264Depacketizer::Result::FrameReady) {
                if (depacketizer.FrameLength() > depacketizer.FrameLimit())
                    std::abort();
                depacketizer.FrameWritten((item.data.size() & 1) != 0);
            }
        } else if (item.channel == 1) {
            reporter.OnRtcpPacket(p, length);
            uint8_t answer[jxlpr::kRtcpAnswerLength];
            reporter.BuildAnswer(answer);
        }
    }
    return 0;
}
