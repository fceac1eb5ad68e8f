// libFuzzer target: the RTSP session against a camera that answers with the
// input, through the session's own socket reads.
//
// The loopback peer (LoopbackCamera.h) sends the whole input as soon as the
// session connects and then closes its side: the session reads its replies
// (OPTIONS, DESCRIBE with or without a challenge, the SDP, SETUP, PLAY) out of
// that stream however the replies are cut, and once it plays, the rest as
// interleaved media until the stream ends. rtsp_fuzz covers the same parsers
// on their own; this target covers the reply buffering between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "LoopbackCamera.h"
#include "video/Interleaved.h"
#include "video/RtspSession.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr uint16_t kPort = 8554;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzcam::LoopbackCamera* camera =
        new fuzzcam::LoopbackCamera({kPort}, fuzzcam::LoopbackCamera::Framing::None);
    static uint8_t* buffer = new uint8_t[jxlpr::kMaxInterleavedPayload];
    camera->Serve(data, size);

    jxlpr::RtspTarget target;
    target.ip = camera->Address();
    target.port = kPort;
    target.user = "admin";
    target.password = "admin";
    target.transport = jxlpr::kTransportTcp;
    jxlpr::CRtspSession session(target);
    if (session.Create() != 0)
        std::abort();
    const int started = session.Start();
    Check(started == 1 || started == 0 || started == -1);
    const jxlpr::SdpInfo& sdp = session.Sdp();
    Check(sdp.decoderConfigLength >= 0 && sdp.decoderConfigLength <= 256);
    Check(session.SessionId().size() <= 31);
    if (started == 1) {
        // The stream ends with the input: every item is within its bounds.
        for (int i = 0; i < 4096; ++i) {
            int length = 0;
            const int kind = session.RecvMediaTCP(buffer, &length);
            if (kind < 0)
                break;
            Check(length >= 0 && length <= jxlpr::kMaxInterleavedPayload);
            Check((kind >= 0 && kind <= jxlpr::kMaxInterleavedChannel) || kind == jxlpr::kMediaText ||
                  kind == jxlpr::kMediaBadLength || kind == jxlpr::kMediaBadChannel);
        }
    }
    session.Close();
    return 0;
}
