// The texts and frames of device discovery, network change and factory reset:
// probes, requests, the parsing of a device's answer and the check of a
// captured frame. Pure functions, shared by the search and the senders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "JxLPRSDK.h"

namespace jxlpr {
namespace discovery {

constexpr const char* kGroup = "239.255.255.250";
constexpr const char* kBroadcast = "255.255.255.255";
constexpr uint16_t kPort = 37020;

// The longest request text the library sends.
constexpr size_t kMaxRequestLength = 1023;

// Captured frames are taken as answers only with a length in this window.
constexpr size_t kMinAnswerFrame = 543;
constexpr size_t kMaxAnswerFrame = 4137;
// The buffer an answer is parsed from on either receive path.
constexpr size_t kAnswerBufferSize = 4096;
// The longest datagram the UDP receiver reads.
constexpr size_t kMaxReceivedDatagram = 1023;

// Device kinds of the search exports.
enum Kind : int {
    kKindCamera = 0,
    kKindFace = 1,
    kKindRobot = 2,
    kKindEmbedded = 3,
    kKindTV = 4,
};

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// A new random GUID (CoCreateGuid on Windows).
Guid NewGuid();
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case, no braces.
std::string FormatGuid(const Guid& guid);

// The probe of a kind (one line, UTF-8).
std::string BuildProbe(int kind, const std::string& uuid);

// The name a kind writes into the log when it accepts an answer (may be empty).
const char* KindLogName(int kind);

// Text with the five XML special characters written as entities, so that it
// can only ever be the text of the element it is put in.
std::string EscapeXml(const std::string& text);

// The text of a fixed record field: up to the first zero, at most size - 1
// characters.
std::string FieldText(const char* field, size_t size);

enum class ChangeForm {
    kUpdate,     // "update", with the DNS server
    kSetDevice,  // "setdevice", without
};

// The network-change request for the device of the record (its MAC and type,
// the new address, mask, gateway and, in the update form, DNS server).
std::string BuildChangeRequest(const LPR_DEVICE_NET_INFO& device, ChangeForm form, const std::string& uuid,
                               const std::string& password);
// The factory-reset request for the device with this MAC.
std::string BuildResetRequest(const std::string& mac, const std::string& uuid);

// True when the text is one well-formed XML document.
bool IsWellFormedXml(const std::string& text);

// What became of an answer.
enum class AnswerVerdict {
    kAccepted,          // the record is filled: deliver it
    kNotXml,            // not a well-formed document
    kNotProbeMatch,     // its first element is not ProbeMatch
    kEmptyDescription,  // a DeviceDescription without text
    kUnknownDevice,     // a description that this kind does not accept
    kNoVersion,         // no SoftwareVersion of at least 7 characters
};

// Parses one answer for a search of the kind into *device (zeroed first).
AnswerVerdict ParseAnswer(const char* text, size_t length, int kind, LPR_DEVICE_NET_INFO* device);

// Finds the UDP payload of a captured Ethernet frame that may be an answer:
// an IPv4 frame (EtherType 0x0800, version 4, header length 20..60 bytes
// inside the frame, not a fragment) carrying UDP to port 37020, with a frame
// length in the answer window. The payload is read behind the real IP header
// and ends with the UDP length or the frame, whichever comes first.
bool AnswerPayload(const uint8_t* frame, size_t length, const uint8_t** payload, size_t* payloadLength);

} // namespace discovery
} // namespace jxlpr
