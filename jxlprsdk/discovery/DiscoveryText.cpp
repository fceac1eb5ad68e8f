/*
 * Builds the XML messages of device discovery and reads the answers. Outgoing probes and change or
 * reset requests carry a Uuid text, which NewGuid and FormatGuid can produce; device fields going
 * into requests are bounded by FieldText and escaped by EscapeXml. Answers arrive as captured
 * Ethernet frames: AnswerPayload unwraps an IPv4/UDP frame to its payload, and ParseAnswer checks
 * that payload as a ProbeMatch document and fills an LPR_DEVICE_NET_INFO.
 */
#include "discovery/DiscoveryText.h"

#include <cstdio>
#include <cstring>
#include <random>

#include <tinyxml2.h>

#ifdef _WIN32
#include <objbase.h>
#endif

namespace jxlpr {
namespace discovery {

namespace {

// Copies a text into a record field, at most size - 1 characters.
void CopyField(char* field, size_t size, const char* text)
{
    if (!text)
        return;
    // Clamps to size - 1 so the terminator always fits; a null text leaves the field as it was.
    size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// Plain substring tests on the device description; the camera kind accepts either of two
// substrings, and an unknown kind accepts nothing.
bool KindAccepts(int kind, const char* description)
{
    switch (kind) {
    case kKindCamera:
        return std::strstr(description, "KP330") || std::strstr(description, "9040");
    case kKindFace:
        return std::strstr(description, "WX550") != nullptr;
    case kKindRobot:
        return std::strstr(description, "T6630") != nullptr;
    case kKindEmbedded:
        return std::strstr(description, "V1170") != nullptr;
    case kKindTV:
        return std::strstr(description, "ZN707") != nullptr;
    default:
        return false;
    }
}

// Big-endian 16-bit read, the byte order of the Ethernet, IPv4 and UDP headers.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

} // namespace

Guid NewGuid()
{
    Guid guid;
#ifdef _WIN32
    GUID g;
    // If CoCreateGuid fails, or off Windows, the random path below is used instead.
    if (SUCCEEDED(CoCreateGuid(&g))) {
        guid.data1 = g.Data1;
        guid.data2 = g.Data2;
        guid.data3 = g.Data3;
        std::memcpy(guid.data4, g.Data4, sizeof guid.data4);
        return guid;
    }
#endif
    // One engine per thread, seeded once, so concurrent calls share no generator state.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    uint64_t a = engine(), b = engine();
    guid.data1 = static_cast<uint32_t>(a);
    guid.data2 = static_cast<uint16_t>(a >> 32);
    // Version 4, variant 1, as a system GUID would be.
    guid.data3 = static_cast<uint16_t>((a >> 48 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = static_cast<uint8_t>(b >> (8 * i));
    // Top two bits become 10, e.g. 0xFF -> 0xBF; with data3 = 0x4BCD from a >> 48 = 0xABCD, the
    // result reads as a version-4 UUID.
    guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

std::string FormatGuid(const Guid& g)
{
    // The formatted GUID is 36 characters, so 40 bytes leave room for the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.data1),
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return text;
}

std::string BuildProbe(int kind, const std::string& uuid)
{
    std::string probe = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Probe>";
    // Camera and embedded kinds get no DeviceType element; only face, robot and TV probes name a
    // type.
    const char* type = kind == kKindFace ? "FaceDevice" : kind == kKindRobot ? "RobotDevice" : kind == kKindTV ? "TVDevice" : nullptr;
    if (type)
        probe += std::string("<DeviceType>") + type + "</DeviceType> ";
    probe += "<Uuid>" + uuid + "</Uuid><Types>inquiry</Types></Probe>";
    return probe;
}

const char* KindLogName(int kind)
{
    switch (kind) {
    case kKindCamera:
        return "CAMMER_DEVICE";
    case kKindFace:
        return "FACE_DEVICE";
    case kKindRobot:
        return "RobotDevice";
    case kKindEmbedded:
        return "Embedded host";
    default:
        return "";
    }
}

std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FieldText(const char* field, size_t size)
{
    size_t n = 0;
    // Stops at the first NUL or after size - 1 characters, so a 16-byte field with no terminator
    // yields at most 15 characters.
    while (n + 1 < size && field[n])
        ++n;
    return std::string(field, n);
}

std::string BuildChangeRequest(const LPR_DEVICE_NET_INFO& d, ChangeForm form, const std::string& uuid,
                               const std::string& password)
{
    // Every device field is bounded and escaped before it goes into the document.
    auto field = [](const char* f, size_t size) { return EscapeXml(FieldText(f, size)); };
    std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    r += "<Probe><Uuid>" + uuid + "</Uuid>\r\n";
    // The update form also carries the DNS element below; setdevice omits it.
    r += form == ChangeForm::kUpdate ? "<Types>update</Types>\r\n" : "<Types>setdevice</Types>\r\n";
    r += "<PWErrorParse>true</PWErrorParse>\r\n";
    r += "<MAC>" + field(d.mac, sizeof d.mac) + "</MAC>\r\n";
    r += "<DeviceType>" + field(d.deviceType, sizeof d.deviceType) + "</DeviceType>\r\n";
    r += "<Password>" + EscapeXml(password) + "</Password>\r\n";
    r += "<IPv4Address>" + field(d.ip, sizeof d.ip) + "</IPv4Address>\r\n";
    r += "<CommandPort>5000</CommandPort>\r\n";
    r += "<HttpPort>80</HttpPort>\r\n";
    r += "<IPv4SubnetMask>" + field(d.mask, sizeof d.mask) + "</IPv4SubnetMask>\r\n";
    r += "<IPv4Gateway>" + field(d.gateway, sizeof d.gateway) + "</IPv4Gateway>\r\n";
    if (form == ChangeForm::kUpdate)
        r += "<DNS>" + field(d.dns, sizeof d.dns) + "</DNS>\r\n";
    r += "<IPv6Address>::</IPv6Address>\r\n";
    r += "<IPv6Gateway></IPv6Gateway>\r\n";
    r += "<IPv6MaskLen>64</IPv6MaskLen>\r\n";
    r += "<DHCP>false</DHCP>\r\n";
    r += "</Probe>\r\n";
    return r;
}

std::string BuildResetRequest(const std::string& mac, const std::string& uuid)
{
    std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    r += "<Probe><Uuid>" + uuid + "</Uuid>\r\n";
    r += "<Types>restore</Types>\r\n";
    r += "<MAC>" + EscapeXml(mac) + "</MAC>\r\n";
    r += "</Probe>\r\n";
    return r;
}

bool IsWellFormedXml(const std::string& text)
{
    tinyxml2::XMLDocument doc;
    return doc.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

AnswerVerdict ParseAnswer(const char* text, size_t length, int kind, LPR_DEVICE_NET_INFO* device)
{
    // Zeroed first, so any element the answer lacks leaves an empty field and dhcp 0.
    std::memset(device, 0, sizeof *device);
    tinyxml2::XMLDocument doc;
    if (!text || doc.Parse(text, length) != tinyxml2::XML_SUCCESS)
        return AnswerVerdict::kNotXml;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root || std::strcmp(root->Name(), "ProbeMatch") != 0)
        return AnswerVerdict::kNotProbeMatch;
    bool versionSeen = false;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = e->Name();
        const char* value = e->GetText();
        // An empty or rejected description ends the parse at once, even if later elements would
        // have matched; an answer with no description element at all is still accepted.
        if (std::strcmp(name, "DeviceDescription") == 0) {
            if (!value || !*value)
                return AnswerVerdict::kEmptyDescription;
            if (!KindAccepts(kind, value))
                return AnswerVerdict::kUnknownDevice;
        } else if (std::strcmp(name, "DHCP") == 0) {
            // Only the exact text "false" gives 0; a missing value or any other text counts as
            // DHCP on.
            device->dhcp = value && std::strcmp(value, "false") == 0 ? 0 : 1;
        } else if (std::strcmp(name, "IPv4Address") == 0) {
            CopyField(device->ip, sizeof device->ip, value);
        } else if (std::strcmp(name, "IPv4SubnetMask") == 0) {
            CopyField(device->mask, sizeof device->mask, value);
        } else if (std::strcmp(name, "IPv4Gateway") == 0) {
            // Cameras tell no DNS server: the gateway stands in for it, as
            // the network change sends it back.
            CopyField(device->gateway, sizeof device->gateway, value);
            CopyField(device->dns, sizeof device->dns, value);
        } else if (std::strcmp(name, "MAC") == 0) {
            CopyField(device->mac, sizeof device->mac, value);
        } else if (std::strcmp(name, "SoftwareVersion") == 0) {
            // A repeated element overwrites the earlier one; here the last SoftwareVersion alone
            // decides the verdict.
            versionSeen = value && std::strlen(value) >= 7;
        } else if (std::strcmp(name, "DeviceType") == 0) {
            CopyField(device->deviceType, sizeof device->deviceType, value);
        }
    }
    // Fields are filled even when the verdict is kNoVersion.
    return versionSeen ? AnswerVerdict::kAccepted : AnswerVerdict::kNoVersion;
}

bool AnswerPayload(const uint8_t* frame, size_t length, const uint8_t** payload, size_t* payloadLength)
{
    constexpr size_t kEthernet = 14, kUdpHeader = 8;
    if (!frame || length < kMinAnswerFrame || length > kMaxAnswerFrame)
        return false;
    // Only an Ethernet II frame with the IPv4 EtherType is accepted.
    if (Be16(frame + 12) != 0x0800)
        return false;
    const uint8_t* ip = frame + kEthernet;
    if ((ip[0] >> 4) != 4)
        return false;
    // The IHL nibble counts 32-bit words: 0x45 gives 20 bytes, putting the payload at 14 + 20 + 8
    // = 42.
    const size_t ipHeader = static_cast<size_t>(ip[0] & 0x0F) * 4;
    // This bound also guarantees that the eight UDP header bytes read below lie within the frame.
    if (ipHeader < 20 || kEthernet + ipHeader + kUdpHeader > length)
        return false;
    // A fragment other than a whole datagram carries no UDP header to read.
    if ((Be16(ip + 6) & 0x3FFF) != 0 || ip[9] != 17)
        return false;
    const uint8_t* udp = ip + ipHeader;
    // Matched on the UDP destination port.
    if (Be16(udp + 2) != kPort)
        return false;
    const size_t udpLength = Be16(udp + 4);
    if (udpLength < kUdpHeader)
        return false;
    const size_t offset = kEthernet + ipHeader + kUdpHeader;
    // The payload is clipped to the bytes captured: a UDP length of 100 in an 80-byte frame at
    // offset 42 gives min(92, 38) = 38.
    size_t n = udpLength - kUdpHeader;
    if (n > length - offset)
        n = length - offset;
    *payload = frame + offset;
    *payloadLength = n;
    return true;
}

} // namespace discovery
} // namespace jxlpr
