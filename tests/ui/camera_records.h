// What the page tests ask the simulated camera through its control socket:
// records stored or read as hexadecimal, the bodies of the requests of one
// command, and the picture of a page with its content check.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell_test_support.h"

namespace uitest {

inline std::string ToHex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline bool FromHex(const std::string& hex, void* data, size_t size) {
  if (hex.size() != size * 2) return false;
  auto* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  return true;
}

// "0x<command>" or "0x<command>/<sub>" as the control commands take it.
inline std::string RecordCode(unsigned command, int sub = 0) {
  char code[32];
  if (sub > 0)
    std::snprintf(code, sizeof code, "0x%x/%d", command, sub);
  else
    std::snprintf(code, sizeof code, "0x%x", command);
  return code;
}

// Stores the record of a get/set command pair in the camera.
inline void SetCameraRecord(TestCamera& camera, unsigned command, const void* data, size_t size, int sub = 0) {
  ASSERT_EQ(camera.Cmd("RECORD " + RecordCode(command, sub) + " " + ToHex(data, size)), "OK");
}

// The camera's record of a get/set command pair.
template <class T>
T ReadCameraRecord(TestCamera& camera, unsigned command, int sub = 0) {
  const std::string reply = camera.Cmd("READ " + RecordCode(command, sub));
  T rec{};
  EXPECT_TRUE(reply.size() > 3 && FromHex(reply.substr(3), &rec, sizeof(rec))) << reply;
  return rec;
}

// Number of the requests with `command` that reached the camera's command
// port since its requests were last cleared.
inline int CommandRequests(TestCamera& camera, unsigned command) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", command);
  int n = 0;
  for (const std::string& line : camera.control.SendList(camera.address + " REQUESTS command"))
    if (line.find(code) != std::string::npos) ++n;
  return n;
}

// Bodies (hexadecimal) of the requests with `command` that reached the
// camera's command port since its requests were last cleared.
inline std::vector<std::string> CommandBodies(TestCamera& camera, unsigned command) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", command);
  std::vector<std::string> bodies;
  for (const std::string& line : camera.control.SendList(camera.address + " REQUESTS command")) {
    // <seq> <channel> <magic> <cmd> <length> <parameter> <body hex> <plain hex>
    char seq[32], channel[32], magic[32], cmd[32], length[32], parameter[32], body[8192];
    if (std::sscanf(line.c_str(), "%31s %31s %31s %31s %31s %31s %8191s", seq, channel, magic, cmd, length, parameter,
                    body) == 7 &&
        std::string(cmd) == code)
      bodies.push_back(body);
  }
  return bodies;
}

// What the picture of a page must show: at least `minHeight` pixels high,
// at least 1/`backgroundShare` of it in the page background RGB(234,241,249)
// (or in `otherBackground` where one is given) and at least `minDark` dark
// pixels of texts.
struct PagePicture {
  int minHeight = 200;
  int backgroundShare = 4;
  int minDark = 100;
  COLORREF otherBackground = CLR_INVALID;
};

// Takes the picture of a page, checks it and saves it as `name` in the
// pictures folder.
inline void CheckPagePicture(HWND page, const wchar_t* name, const PagePicture& expect = PagePicture{}) {
  Capture c = CaptureWindow(page);
  ASSERT_GT(c.width, 200);
  ASSERT_GT(c.height, expect.minHeight);
  int background = 0, dark = 0;
  for (DWORD p : c.pixels) {
    COLORREF color = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    if (NearColor(color, RGB(234, 241, 249), 4) ||
        (expect.otherBackground != CLR_INVALID && NearColor(color, expect.otherBackground, 4)))
      ++background;
    if (GetRValue(color) < 80 && GetGValue(color) < 80 && GetBValue(color) < 80) ++dark;
  }
  EXPECT_GT(background, static_cast<int>(c.pixels.size() / expect.backgroundShare))
      << name << ": the page background RGB(234,241,249)";
  EXPECT_GT(dark, expect.minDark) << name << ": texts are drawn";
  if (!g_screenshotDir.empty()) {
    ::CreateDirectoryW(g_screenshotDir.c_str(), nullptr);
    EXPECT_TRUE(SavePng(c, g_screenshotDir + L"\\" + name));
  }
}

}  // namespace uitest
