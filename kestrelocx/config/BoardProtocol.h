// The gate control board's UDP protocol (port 9801 of the camera's address)
// and the control-board page's rules that need no window: the requests, the
// two frames the page writes, which datagram counts as the board's answer, and
// the brightness checks of a save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t kBoardPort = 9801;
constexpr int kBoardTimeoutMs = 1500;

constexpr size_t kFrameASize = 10;
constexpr size_t kFrameBSize = 19;
// The shortest read replies: up to the last value byte.
constexpr size_t kReadAReplyValues = 7;
constexpr size_t kReadBReplyValues = 16;

// The five-byte header of each request.
enum class BoardRequest : uint8_t { ReadA = 0x44, ReadB = 0x7C, WriteA = 0x43, WriteB = 0x7B };
void BoardHeader(BoardRequest request, uint8_t out[5]);

// Exclusive or of `size` bytes.
uint8_t BoardCheckByte(const uint8_t* data, size_t size);

// The page's values: the switches by their labels, the entrance/exit choice
// and the two brightness values.
struct BoardSettings {
  bool entrance = true;           // "入口" (else "出口")
  bool innerPark = false;         // "场内小车场"
  bool tempOfflineManual = false; // "临时车脱机手动开闸"
  bool illegalRecord = false;     // "开启非法开闸记录"
  bool zeroPlateOpen = false;     // "0牌车自动开闸"
  bool zeroFeeOpen = false;       // "收费0元自动开闸"
  bool lightByBrightness = false; // "摄像机低于亮度"
  bool loopDetect = false;        // "启用地感检测"
  bool hideOfflineFee = false;    // "取消脱机开闸计费显示"
  bool whitePlateOpen = false;    // "白牌车自动开闸"
  bool tempOffline = false;       // "启用临时车脱机功能"
  bool tempSpeech = false;        // "临时车显示播报汉字"
  bool monthlyOnlineOpen = false; // "月租车在线软件开闸"
  bool cancelOfflineFee = false;  // "取消计费型相机脱机计费功能"
  int lightOn = 0, lightOff = 100;
};

// Frame A as last read: bytes 5..8 from a read A reply (bytes 3..6).
struct BoardFrameA {
  uint8_t bytes[kFrameASize] = {};
};

// Frame B as last read: bytes 5..17 from a read B reply (bytes 3..15).
struct BoardFrameB {
  uint8_t bytes[kFrameBSize] = {};
};

// Whether a datagram received during an exchange is the board's answer to
// `request`: it comes from the board's address and port, and a read's
// reply is long enough for the values it carries (bytes 3..6 of read A,
// bytes 3..15 of read B). The header, a check byte after the values and any
// padding are not looked at: a board that pads its replies or sends no
// check byte is understood. Any datagram from the board answers a write.
bool IsBoardAnswer(BoardRequest request, size_t size, const std::string& fromIp, uint16_t fromPort,
                   const std::string& boardIp, uint16_t boardPort);

// Takes a read A reply (an answer) into frame A and the settings it holds.
void DecodeReadA(const uint8_t* reply, BoardFrameA& frame, BoardSettings& s);
// Takes a read B reply (an answer) into the settings, and into frame B.
void DecodeReadB(const uint8_t* reply, BoardSettings& s);
void DecodeReadB(const uint8_t* reply, BoardFrameB& frame, BoardSettings& s);
// Frame A to write: the bytes last read with the page's bits set, header
// and check byte.
void EncodeFrameA(const BoardSettings& s, BoardFrameA& frame);
// Frame B to write: the bytes last read with the page's values laid over
// them (the two brightness bytes, bits 0..4 of byte 11, bits 0..3 and 7 of
// byte 13), header and check byte; the bits and bytes the page does not
// show go back as the board gave them. Without `read`, over zero bytes.
void EncodeFrameB(const BoardSettings& s, const BoardFrameB& read, uint8_t out[kFrameBSize]);
void EncodeFrameB(const BoardSettings& s, uint8_t out[kFrameBSize]);

// The brightness texts of a save.
enum class BrightnessError { None, LightOnText, LightOffText, LightOnRange, LightOffRange, Order };
// Checks in the page's order; `orderChecked` for the models whose light-off
// value must exceed the light-on value. The values are set on success.
BrightnessError CheckBrightness(const std::wstring& lightOn, const std::wstring& lightOff, bool orderChecked,
                                int& on, int& off);
