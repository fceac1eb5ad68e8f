// The packet-capture library as device discovery uses it.
//
// Natively the library is linked (libpcap). On Windows wpcap.dll is loaded
// when the first search asks for it, through the few declarations below, so
// that JxLPRSDK.dll loads and works on a PC without the capture driver: such
// a PC lists no capture interface and a search receives on its UDP socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jxlpr {
namespace discovery {

// The names of the capture interfaces that have an address and a name.
// False when the capture library is missing or cannot list its interfaces
// (*error tells why).
bool ListCaptureInterfaces(std::vector<std::string>* names, std::string* error);

// One interface opened for capture (snapshot 65,536 bytes, promiscuous,
// 1,000 ms read time-out, Ethernet framing, every packet).
class CaptureHandle {
public:
    CaptureHandle() = default;
    ~CaptureHandle();
    CaptureHandle(const CaptureHandle&) = delete;
    CaptureHandle& operator=(const CaptureHandle&) = delete;

    bool Open(const std::string& name, std::string* error);
    // Calls onPacket for every captured frame (data and the captured length)
    // until BreakLoop is called (true) or the capture fails (false).
    bool Loop(const std::function<void(const uint8_t*, size_t)>& onPacket);
    // Ends Loop, also when called before Loop starts; any thread.
    void BreakLoop();
    void Close();

private:
    void* m_pcap = nullptr;
    std::atomic<bool> m_broken{false};
};

} // namespace discovery
} // namespace jxlpr
