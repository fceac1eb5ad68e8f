// Discovery, network change and factory reset without a network: the probe
// and request texts, the parsing of answers, the check of captured frames and
// the delivery rules of a search.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "JxLPRSDK.h"
#include "discovery/DiscoveryText.h"
#include "discovery/NetworkChange.h"
#include "discovery/SearchDev.h"

using namespace jxlpr;
using namespace jxlpr::discovery;

namespace {

// Serves both as the expected FormatGuid output and as the Uuid passed to the builders, so every
// expected request can be spelled out in full.
const char kUuid[] = "0123ABCD-4567-89EF-0A1B-2C3D4E5F6071";

// Zero-fills the whole fixed field first, then copies at most size bytes. A text of size bytes or
// more therefore leaves the field with no terminating zero.
void SetField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

// A zeroed record holding the fields that change requests read. IP, gateway and DNS sit in
// 192.168.1.x under a /24 mask, so the export test can break the subnet match by changing only the
// gateway.
LPR_DEVICE_NET_INFO ChangeRecord()
{
    LPR_DEVICE_NET_INFO d;
    std::memset(&d, 0, sizeof d);
    SetField(d.mac, sizeof d.mac, "00:1A:2B:3C:4D:5E");
    SetField(d.deviceType, sizeof d.deviceType, "R9040A");
    SetField(d.ip, sizeof d.ip, "192.168.1.20");
    SetField(d.mask, sizeof d.mask, "255.255.255.0");
    SetField(d.gateway, sizeof d.gateway, "192.168.1.1");
    SetField(d.dns, sizeof d.dns, "192.168.1.2");
    return d;
}

TEST(DiscoveryText, GuidIsUpperCaseHexWithoutBraces)
{
    // data1, data2 and data3 give the first three groups of kUuid. The 8 bytes of data4 give the
    // last two groups: 2 bytes, then 6 bytes.
    Guid g;
    g.data1 = 0x0123abcd;
    g.data2 = 0x4567;
    g.data3 = 0x89ef;
    const uint8_t tail[8] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71};
    std::memcpy(g.data4, tail, 8);
    EXPECT_EQ(FormatGuid(g), kUuid);

    // Five groups of 8, 4, 4, 4 and 12 uppercase hex digits, with no braces.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    // Fifty fresh GUIDs must all match the form, and the set must end with 50 entries, meaning no
    // two were equal.
    for (int i = 0; i < 50; ++i) {
        std::string text = FormatGuid(NewGuid());
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u) << "every probe needs a new GUID";
}

TEST(DiscoveryText, ProbePerKind)
{
    // A probe is this head, an optional DeviceType element followed by a space, then Uuid and
    // Types. The camera and embedded kinds send no DeviceType.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Probe>";
    const std::string tail = std::string("<Uuid>") + kUuid + "</Uuid><Types>inquiry</Types></Probe>";
    struct Case {
        int kind;
        const char* typeElement;
    } cases[] = {
        {kKindCamera, ""},
        {kKindFace, "<DeviceType>FaceDevice</DeviceType> "},
        {kKindRobot, "<DeviceType>RobotDevice</DeviceType> "},
        {kKindEmbedded, ""},
        {kKindTV, "<DeviceType>TVDevice</DeviceType> "},
    };
    for (const Case& c : cases) {
        std::string probe = BuildProbe(c.kind, kUuid);
        EXPECT_EQ(probe, head + c.typeElement + tail) << "kind " << c.kind;
        // The size check after this adds 42, the Ethernet, IPv4 and UDP headers without IP options
        // (the payload offset in the frame test). A captured copy of the probe is therefore
        // shorter than kMinAnswerFrame.
        EXPECT_TRUE(IsWellFormedXml(probe));
        // Short enough never to pass for an answer on the capture path.
        EXPECT_LT(probe.size() + 42, kMinAnswerFrame);
    }
}

TEST(DiscoveryText, ChangeRequestsOfBothFormsAndTheResetRequest)
{
    const LPR_DEVICE_NET_INFO d = ChangeRecord();
    const std::string common1 = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Probe><Uuid>") + kUuid +
                                "</Uuid>\r\n";
    // The password given to the builder ("7") appears unchanged between the device type and the
    // IPv4 fields. The ports are fixed at 5000 and 80.
    const std::string common2 =
        "<PWErrorParse>true</PWErrorParse>\r\n"
        "<MAC>00:1A:2B:3C:4D:5E</MAC>\r\n"
        "<DeviceType>R9040A</DeviceType>\r\n"
        "<Password>7</Password>\r\n"
        "<IPv4Address>192.168.1.20</IPv4Address>\r\n"
        "<CommandPort>5000</CommandPort>\r\n"
        "<HttpPort>80</HttpPort>\r\n"
        "<IPv4SubnetMask>255.255.255.0</IPv4SubnetMask>\r\n"
        "<IPv4Gateway>192.168.1.1</IPv4Gateway>\r\n";
    // The fixed IPv6 and DHCP tail that closes both change forms.
    const std::string ipv6 =
        "<IPv6Address>::</IPv6Address>\r\n"
        "<IPv6Gateway></IPv6Gateway>\r\n"
        "<IPv6MaskLen>64</IPv6MaskLen>\r\n"
        "<DHCP>false</DHCP>\r\n"
        "</Probe>\r\n";
    // The update form adds a DNS element before the IPv6 tail. The setdevice form is the same text
    // without it.
    EXPECT_EQ(BuildChangeRequest(d, ChangeForm::kUpdate, kUuid, "7"),
              common1 + "<Types>update</Types>\r\n" + common2 + "<DNS>192.168.1.2</DNS>\r\n" + ipv6);
    EXPECT_EQ(BuildChangeRequest(d, ChangeForm::kSetDevice, kUuid, "7"),
              common1 + "<Types>setdevice</Types>\r\n" + common2 + ipv6);
    // The reset request carries only Types "restore" and the MAC after the Uuid.
    EXPECT_EQ(BuildResetRequest("00:1A:2B:3C:4D:5E", kUuid),
              common1 + "<Types>restore</Types>\r\n<MAC>00:1A:2B:3C:4D:5E</MAC>\r\n</Probe>\r\n");
}

// Texts of the record (which may come straight from a device's answer) stay
// the text of their element whatever they contain.
TEST(DiscoveryText, RecordTextsCannotChangeWhatARequestDoes)
{
    LPR_DEVICE_NET_INFO d = ChangeRecord();
    // If pasted unescaped, this device type would close its element and add a second Types. The
    // MAC holds all five characters that XML must escape.
    const std::string hostileType = "x</DeviceType><Types>restore</Types><DeviceType>x";
    const std::string hostileMac = "a&b<c>\"'";
    SetField(d.deviceType, sizeof d.deviceType, hostileType);
    SetField(d.mac, sizeof d.mac, hostileMac);
    for (ChangeForm form : {ChangeForm::kUpdate, ChangeForm::kSetDevice}) {
        // The password "<&>" also needs escaping.
        std::string text = BuildChangeRequest(d, form, kUuid, "<&>");
        tinyxml2::XMLDocument doc;
        // The text must still parse, which needs every special character to have been escaped.
        ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
        const tinyxml2::XMLElement* probe = doc.RootElement();
        // Counts sibling Types elements. Exactly one, with the form's own value, shows the
        // injected Types became plain text.
        int types = 0;
        for (auto* e = probe->FirstChildElement("Types"); e; e = e->NextSiblingElement("Types"))
            ++types;
        EXPECT_EQ(types, 1);
        EXPECT_STREQ(probe->FirstChildElement("Types")->GetText(), form == ChangeForm::kUpdate ? "update" : "setdevice");
        // Texts read back equal to the inputs, so escaping round-trips through a parser.
        EXPECT_EQ(probe->FirstChildElement("DeviceType")->GetText(), hostileType);
        EXPECT_EQ(probe->FirstChildElement("MAC")->GetText(), hostileMac);
        EXPECT_STREQ(probe->FirstChildElement("Password")->GetText(), "<&>");
    }
    // The MAC text tries to close its element and add a Types "update". The only Types must stay
    // "restore".
    std::string reset = BuildResetRequest("m</MAC><Types>update</Types><MAC>m", kUuid);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(reset.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("Types")->GetText(), "restore");
    EXPECT_EQ(doc.RootElement()->FirstChildElement("Types")->NextSiblingElement("Types"), nullptr);
}

TEST(DiscoveryText, UnterminatedFieldsAreCutToTheFieldLessOne)
{
    LPR_DEVICE_NET_INFO d = ChangeRecord();
    // Fills each field to its full size with no terminating zero. The builder must stop one byte
    // short: 23 characters for mac and dns, 127 for deviceType.
    std::memset(d.mac, 'M', sizeof d.mac);
    std::memset(d.deviceType, 'T', sizeof d.deviceType);
    std::memset(d.dns, 'D', sizeof d.dns);
    std::string text = BuildChangeRequest(d, ChangeForm::kUpdate, kUuid, "8");
    EXPECT_NE(text.find("<MAC>" + std::string(23, 'M') + "</MAC>"), std::string::npos);
    EXPECT_NE(text.find("<DeviceType>" + std::string(127, 'T') + "</DeviceType>"), std::string::npos);
    EXPECT_NE(text.find("<DNS>" + std::string(23, 'D') + "</DNS>"), std::string::npos);
    // Even with every field at its longest, the request stays within kMaxRequestLength.
    EXPECT_LE(text.size(), kMaxRequestLength);
}

TEST(DiscoveryText, ChangePasswordIsASettingWithTheBuiltInDefault)
{
    // Each case maps INI text to the password used in change requests. A missing [Discovery]
    // section, a missing key or an empty value gives the built-in "8". Section and key names
    // ignore case, blanks around the value are trimmed, and CRLF line ends are accepted.
    struct Case {
        const char* ini;
        const char* password;
    } cases[] = {
        {"", "8"},
        {"[Keys]\nLoginKey=12345678\n", "8"},
        {"[Discovery]\nChangePassword=\n", "8"},
        {"[Discovery]\nChangePassword = 5 \n", "5"},
        {"[discovery]\r\nchangepassword=abc\r\n", "abc"},
        {"[Other]\nChangePassword=3\n", "8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeRequestPasswordFrom(c.ini), c.password) << c.ini;
}

// ---- Answers ---------------------------------------------------------------

std::string Answer(const std::string& children)
{
    // Wraps the children in an XML declaration and a ProbeMatch root, the shape of a device
    // answer.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch>" + children + "</ProbeMatch>";
}

// Does not escape, so tests can put markup or entities into a text on purpose.
std::string Element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

AnswerVerdict Parse(const std::string& text, int kind, LPR_DEVICE_NET_INFO* d)
{
    // Passes data and size rather than a terminated string, so the parser is tested on the length
    // it is given.
    return ParseAnswer(text.data(), text.size(), kind, d);
}

TEST(DiscoveryAnswer, FillsTheRecord)
{
    // WifiMacAddr and Unknown are elements the record has no field for. They must not stop the
    // answer from being accepted.
    std::string text = Answer(Element("Uuid", "u") + Element("DeviceType", "R9040A") + Element("DeviceDescription", "R9040A") +
                              Element("DHCP", "false") + Element("IPv4Address", "10.9.0.2") +
                              Element("IPv4SubnetMask", "255.255.255.0") + Element("IPv4Gateway", "10.9.0.1") +
                              Element("MAC", "00:11:22:33:44:55") + Element("SoftwareVersion", "V1.0.108") +
                              Element("CpuSerial", "123") + Element("WifiMacAddr", "x") + Element("Unknown", "y"));
    LPR_DEVICE_NET_INFO d;
    // Filling with 0x5A first makes any field the parser leaves unwritten show up, reserved252
    // included.
    std::memset(&d, 0x5A, sizeof d);
    ASSERT_EQ(Parse(text, kKindCamera, &d), AnswerVerdict::kAccepted);
    // The DHCP text "false" gives 0.
    EXPECT_EQ(d.dhcp, 0);
    EXPECT_STREQ(d.ip, "10.9.0.2");
    EXPECT_STREQ(d.mask, "255.255.255.0");
    EXPECT_STREQ(d.gateway, "10.9.0.1");
    EXPECT_STREQ(d.dns, "10.9.0.1") << "the gateway stands in for the DNS server";
    EXPECT_STREQ(d.mac, "00:11:22:33:44:55");
    EXPECT_STREQ(d.deviceType, "R9040A");
    // The 52 bytes of reserved252 must be zeroed by the parser.
    const uint8_t zero[52] = {};
    EXPECT_EQ(std::memcmp(d.reserved252, zero, sizeof zero), 0);
}

TEST(DiscoveryAnswer, KindsAcceptTheirDescriptions)
{
    struct Case {
        const char* description;
        // -1 means no kind accepts the description. "xx9040yy" shows a match anywhere in the text,
        // while "R9060D" and "904" match no kind.
        int acceptedBy;  // -1: no kind
    } cases[] = {
        {"KP330", kKindCamera}, {"R9040", kKindCamera}, {"R9040A", kKindCamera}, {"xx9040yy", kKindCamera},
        {"R9060D", -1},         {"WX550", kKindFace},   {"T6630", kKindRobot},   {"V1170", kKindEmbedded},
        {"ZN707", kKindTV},     {"904", -1},
    };
    for (const Case& c : cases) {
        // Tries each description with every kind value from kKindCamera to kKindTV. Exactly one
        // kind, or none, must accept it.
        for (int kind = kKindCamera; kind <= kKindTV; ++kind) {
            LPR_DEVICE_NET_INFO d;
            // An 8-character version passes the version check, so only the description decides the
            // verdict.
            std::string text = Answer(Element("DeviceDescription", c.description) + Element("SoftwareVersion", "V1.2.3.4"));
            EXPECT_EQ(Parse(text, kind, &d), kind == c.acceptedBy ? AnswerVerdict::kAccepted : AnswerVerdict::kUnknownDevice)
                << c.description << " kind " << kind;
        }
    }
    // Without a description every kind takes the answer.
    for (int kind = kKindCamera; kind <= kKindTV; ++kind) {
        LPR_DEVICE_NET_INFO d;
        // A missing description is accepted, unlike an empty DeviceDescription element, which gets
        // kEmptyDescription in the next test.
        EXPECT_EQ(Parse(Answer(Element("SoftwareVersion", "V1.2.3.4")), kind, &d), AnswerVerdict::kAccepted);
    }
}

TEST(DiscoveryAnswer, VersionDhcpAndLengths)
{
    const std::string desc = Element("DeviceDescription", "R9040");
    struct Case {
        std::string children;
        AnswerVerdict verdict;
        // A version needs at least 7 characters ("V1.2.3" fails, "V1.2.34" passes), and an empty
        // or missing version fails. DHCP is 0 only for the exact text "false" or when the element
        // is missing; "FALSE" and an empty element give 1.
        int dhcp;
    } cases[] = {
        {desc + Element("SoftwareVersion", "V1.2.3"), AnswerVerdict::kNoVersion, 0},  // 6 characters
        {desc + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kAccepted, 0},  // 7; no DHCP: off
        {desc + "<SoftwareVersion/>", AnswerVerdict::kNoVersion, 0},
        {desc, AnswerVerdict::kNoVersion, 0},
        {desc + Element("DHCP", "false") + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kAccepted, 0},
        {desc + Element("DHCP", "true") + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kAccepted, 1},
        {desc + Element("DHCP", "FALSE") + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kAccepted, 1},
        {desc + "<DHCP/>" + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kAccepted, 1},
        {"<DeviceDescription/>" + Element("SoftwareVersion", "V1.2.34"), AnswerVerdict::kEmptyDescription, 0},
    };
    for (const Case& c : cases) {
        LPR_DEVICE_NET_INFO d;
        EXPECT_EQ(Parse(Answer(c.children), kKindCamera, &d), c.verdict) << c.children;
        // dhcp is checked only for accepted answers, since a refused answer may leave the record
        // unwritten.
        if (c.verdict == AnswerVerdict::kAccepted) {
            EXPECT_EQ(d.dhcp, c.dhcp) << c.children;
        }
    }

    // Long texts are cut to their field less one.
    LPR_DEVICE_NET_INFO d;
    // Texts longer than their fields. The 24-character gateway also shows that the DNS copy gets
    // the same cut.
    std::string text = Answer(desc + Element("IPv4Address", std::string(40, '1')) + Element("MAC", std::string(30, 'm')) +
                              Element("DeviceType", std::string(300, 't')) + Element("IPv4Gateway", std::string(24, 'g')) +
                              Element("SoftwareVersion", "V1.2.34"));
    ASSERT_EQ(Parse(text, kKindCamera, &d), AnswerVerdict::kAccepted);
    EXPECT_EQ(std::string(d.ip), std::string(23, '1'));
    EXPECT_EQ(std::string(d.mac), std::string(23, 'm'));
    EXPECT_EQ(std::string(d.deviceType), std::string(127, 't'));
    // With 24 characters of 'g' the gateway is cut to 23, and DNS receives the same 23.
    EXPECT_EQ(std::string(d.dns), std::string(23, 'g'));
}

TEST(DiscoveryAnswer, BrokenAndHostileDocuments)
{
    const std::string good = Answer(Element("DeviceDescription", "R9040") + Element("IPv4Address", "10.0.0.2") +
                                     Element("SoftwareVersion", "V1.2.34"));
    struct Case {
        std::string text;
        // Empty, cut-off or unbalanced text is kNotXml. A well-formed document whose root is not
        // ProbeMatch is kNotProbeMatch. A 5000-character text with no SoftwareVersion gets as far
        // as kNoVersion.
        AnswerVerdict verdict;
    } cases[] = {
        {"", AnswerVerdict::kNotXml},
        {good.substr(0, good.size() - 5), AnswerVerdict::kNotXml},  // truncated
        {good.substr(0, good.size() / 2), AnswerVerdict::kNotXml},
        {"<ProbeMatch><a></ProbeMatch>", AnswerVerdict::kNotXml},
        {"<?xml version=\"1.0\"?><Probe><Types>inquiry</Types></Probe>", AnswerVerdict::kNotProbeMatch},
        {"<?xml version=\"1.0\"?><!-- c --><Other/>", AnswerVerdict::kNotProbeMatch},
        {Answer(std::string(5000, 'x')), AnswerVerdict::kNoVersion},
    };
    for (const Case& c : cases) {
        LPR_DEVICE_NET_INFO d;
        EXPECT_EQ(Parse(c.text, kKindCamera, &d), c.verdict) << c.text.substr(0, 80);
    }
    // Entities, stray markup and garbage are never taken for a device.
    const std::string hostile[] = {
        "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><ProbeMatch>&b;</ProbeMatch>",
        "<!DOCTYPE x [<!ENTITY v \"V1.2.3.4\">]>" + Answer("<SoftwareVersion>&v;</SoftwareVersion>"),
        std::string(2000, '<'),
        "just text",
        std::string("<ProbeMatch>\0<SoftwareVersion>V1.2.34</SoftwareVersion></ProbeMatch>", 68),
    };
    for (const std::string& text : hostile) {
        LPR_DEVICE_NET_INFO d;
        EXPECT_NE(Parse(text, kKindCamera, &d), AnswerVerdict::kAccepted) << text.substr(0, 80);
    }
    // Deep nesting is refused or parsed, never a crash.
    std::string deep;
    // 20000 unclosed nested elements, enough to exhaust a recursive parser that has no depth
    // limit.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    LPR_DEVICE_NET_INFO d;
    EXPECT_NE(Parse(Answer(deep), kKindCamera, &d), AnswerVerdict::kAccepted);

    // Markup inside a text: only the text before it counts, escaped text is text.
    std::string marked = Answer(Element("DeviceDescription", "R<b>x</b>9040") + Element("SoftwareVersion", "V1.2.34"));
    // With "R<b>x</b>9040", only "R" comes before the markup. That alone matches no description,
    // so the device is unknown.
    EXPECT_EQ(Parse(marked, kKindCamera, &d), AnswerVerdict::kUnknownDevice);
    std::string escaped = Answer(Element("DeviceDescription", "R9040") + Element("DeviceType", "&lt;b&gt;&amp;") +
                                 Element("SoftwareVersion", "V1.2.34"));
    // Standard entities are decoded, so &lt;b&gt;&amp; is stored as "<b>&".
    ASSERT_EQ(Parse(escaped, kKindCamera, &d), AnswerVerdict::kAccepted);
    EXPECT_STREQ(d.deviceType, "<b>&");
    // Not terminated: the parser reads only the given length.
    std::vector<char> exact(good.begin(), good.end());
    EXPECT_EQ(ParseAnswer(exact.data(), exact.size(), kKindCamera, &d), AnswerVerdict::kAccepted);
}

// ---- Captured frames ---------------------------------------------------------

struct FrameSpec {
    // By default, a 600-byte IPv4 UDP frame with a 20-byte IP header, sent to port 37020 and not
    // fragmented.
    size_t frameLength = 600;
    uint16_t etherType = 0x0800;
    uint8_t version = 4;
    uint8_t ihlWords = 5;
    uint8_t protocol = 17;
    uint16_t fragment = 0;  // flags and offset
    uint16_t port = 37020;
    // A negative value claims less than the frame holds, as with padding; a positive value claims
    // more.
    int udpLengthDelta = 0;  // added to the length the frame has room for
};

std::vector<uint8_t> Frame(const FrameSpec& s)
{
    // Starts all zero, so MAC addresses, checksums and every field not set below are zero.
    std::vector<uint8_t> f(s.frameLength, 0);
    // EtherType in bytes 12 and 13, big-endian.
    f[12] = static_cast<uint8_t>(s.etherType >> 8);
    f[13] = static_cast<uint8_t>(s.etherType);
    // The IPv4 header starts right after the 14-byte Ethernet header. Version and IHL share byte
    // 0, flags and fragment offset are bytes 6 and 7, and the protocol is byte 9.
    uint8_t* ip = f.data() + 14;
    ip[0] = static_cast<uint8_t>(s.version << 4 | s.ihlWords);
    ip[6] = static_cast<uint8_t>(s.fragment >> 8);
    ip[7] = static_cast<uint8_t>(s.fragment);
    ip[9] = s.protocol;
    // UDP starts after an IP header of IHL 32-bit words. For example, IHL 5 gives 14 + 20 = 34.
    const size_t udpAt = 14 + s.ihlWords * 4u;
    // Frames too short for a UDP header get no UDP fields.
    if (udpAt + 8 <= f.size()) {
        uint8_t* udp = f.data() + udpAt;
        udp[2] = static_cast<uint8_t>(s.port >> 8);
        udp[3] = static_cast<uint8_t>(s.port);
        // The UDP length counts its 8-byte header plus everything to the frame's end, plus the
        // delta. With the defaults that is 600 - 34 = 566, giving a 558-byte payload.
        const int udpLength = static_cast<int>(f.size() - udpAt) + s.udpLengthDelta;
        udp[4] = static_cast<uint8_t>(udpLength >> 8);
        udp[5] = static_cast<uint8_t>(udpLength);
        // Fills the payload with 'P'.
        for (size_t i = udpAt + 8; i < f.size(); ++i)
            f[i] = 'P';
    }
    return f;
}

TEST(DiscoveryFrame, OnlyUdpToTheDiscoveryPortInTheWindow)
{
    struct Case {
        const char* what;
        FrameSpec spec;
        bool accepted;
        size_t payloadOffset;
        size_t payloadLength;
    };
    // Builds a default FrameSpec with one change applied, so each case states only how it differs.
    auto with = [](auto change) {
        FrameSpec s;
        change(s);
        return s;
    };
    // Payload offset is 14 + 4*IHL + 8, and length is the UDP length less 8, capped at the frame's
    // end. Frames of 543 to 4137 bytes pass. IHL 15 gives 82 and 518. A UDP length of 6 is below
    // the header and is refused. The more-fragments flag or any offset refuses the frame;
    // don't-fragment does not.
    const Case cases[] = {
        {"plain", FrameSpec{}, true, 42, 558},
        {"shortest", with([](FrameSpec& s) { s.frameLength = 543; }), true, 42, 501},
        {"too short", with([](FrameSpec& s) { s.frameLength = 542; }), false, 0, 0},
        {"longest", with([](FrameSpec& s) { s.frameLength = 4137; }), true, 42, 4095},
        {"too long", with([](FrameSpec& s) { s.frameLength = 4138; }), false, 0, 0},
        {"IP options", with([](FrameSpec& s) { s.ihlWords = 6; }), true, 46, 554},
        {"longest IP header", with([](FrameSpec& s) { s.ihlWords = 15; }), true, 82, 518},
        {"header length below 20", with([](FrameSpec& s) { s.ihlWords = 4; }), false, 0, 0},
        {"IPv6 EtherType", with([](FrameSpec& s) { s.etherType = 0x86DD; }), false, 0, 0},
        {"VLAN tag", with([](FrameSpec& s) { s.etherType = 0x8100; }), false, 0, 0},
        {"IP version 6", with([](FrameSpec& s) { s.version = 6; }), false, 0, 0},
        {"TCP", with([](FrameSpec& s) { s.protocol = 6; }), false, 0, 0},
        {"ICMP", with([](FrameSpec& s) { s.protocol = 1; }), false, 0, 0},
        {"other port", with([](FrameSpec& s) { s.port = 37019; }), false, 0, 0},
        {"first fragment", with([](FrameSpec& s) { s.fragment = 0x2000; }), false, 0, 0},
        {"later fragment", with([](FrameSpec& s) { s.fragment = 0x0010; }), false, 0, 0},
        {"don't fragment", with([](FrameSpec& s) { s.fragment = 0x4000; }), true, 42, 558},
        {"padded frame", with([](FrameSpec& s) { s.udpLengthDelta = -20; }), true, 42, 538},
        {"UDP length beyond frame", with([](FrameSpec& s) { s.udpLengthDelta = 100; }), true, 42, 558},
        {"UDP length below header", with([](FrameSpec& s) { s.udpLengthDelta = -560; }), false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = Frame(c.spec);
        const uint8_t* payload = nullptr;
        size_t length = 0;
        // ASSERT stops at the first wrong verdict, since the payload checks below would be
        // meaningless after it.
        ASSERT_EQ(AnswerPayload(frame.data(), frame.size(), &payload, &length), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(payload - frame.data(), static_cast<ptrdiff_t>(c.payloadOffset)) << c.what;
            EXPECT_EQ(length, c.payloadLength) << c.what;
        }
    }
}

// ---- Delivery ------------------------------------------------------------------

struct Found {
    std::vector<LPR_DEVICE_NET_INFO> devices;
    // The user pointer is the Found passed to CSearchDev. Each delivered record is copied into
    // devices.
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO* d, void* user)
    {
        static_cast<Found*>(user)->devices.push_back(*d);
    }
};

TEST(DiscoverySearch, DeliversAcceptedAnswersUntilStopped)
{
    Found found;
    // A camera search. Answers are fed straight to HandleAnswer, so no network is used.
    CSearchDev search(kKindCamera, &Found::Callback, &found);
    const std::string camera =
        Answer(Element("DeviceDescription", "R9040") + Element("IPv4Address", "10.1.1.1") + Element("SoftwareVersion", "V1.2.34"));
    const std::string face =
        Answer(Element("DeviceDescription", "WX550") + Element("IPv4Address", "10.1.1.2") + Element("SoftwareVersion", "V1.2.34"));
    const std::string old = Answer(Element("DeviceDescription", "R9040") + Element("SoftwareVersion", "V1.2"));
    // The face answer fails the camera kind, and the old answer's 4-character version is too
    // short. The second camera answer is delivered again, so expect two records.
    for (const std::string* text : {&camera, &face, &old, &camera})
        search.HandleAnswer(text->data(), text->size());
    ASSERT_EQ(found.devices.size(), 2u) << "each accepted answer, duplicates included";
    EXPECT_STREQ(found.devices[0].ip, "10.1.1.1");
    EXPECT_STREQ(found.devices[1].ip, "10.1.1.1");
    // After Stop, even an answer that was accepted before is no longer delivered.
    search.Stop();
    search.HandleAnswer(camera.data(), camera.size());
    EXPECT_EQ(found.devices.size(), 2u) << "nothing is delivered after Stop";
}

TEST(DiscoveryExports, ArgumentsAndTheSubnetTest)
{
    // A zero handle, a handle never returned by a search, a null record, or a null IP or MAC each
    // give 0.
    EXPECT_EQ(JxLPRClient_StopFindDevice(0), 0);
    EXPECT_EQ(JxLPRClient_StopFindFaceDevice(123456), 0);
    EXPECT_EQ(JxLPRClient_UpdateNetworkParam(nullptr), 0);
    EXPECT_EQ(JxLPRClient_ChangeNetworkParam1(nullptr), 0);
    EXPECT_EQ(RestoreFactorySettings(nullptr, "00:11:22:33:44:55"), 0);
    EXPECT_EQ(RestoreFactorySettings("10.0.0.1", nullptr), 0);
    LPR_DEVICE_NET_INFO d = ChangeRecord();
    SetField(d.gateway, sizeof d.gateway, "192.168.2.1");
    for (auto* change : {&JxLPRClient_UpdateNetworkParam, &JxLPRClient_ChangeNetworkParam,
                         &JxLPRClient_ChangeRobotNetworkParam, &JxLPRClient_ChangeNetworkParam1})
        EXPECT_EQ(change(&d), LPR_NETCFG_SUBNET_MISMATCH);
}

} // namespace
