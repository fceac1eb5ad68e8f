// Checks the environment that scripts/wine-run.sh gives the Windows test
// programs: the GBK code page, the FFmpeg DLLs on the DLL search path, a
// display when asked for, and the exit code handed back to ctest.
//
// Usage: wine_env_check [--window] [--exit N]

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_failures;
}

void checkCodePage() {
  std::printf("ACP=%u\n", GetACP());
  check(GetACP() == 936, "ANSI code page is 936");
  // "你好" in GBK must come out as U+4F60 U+597D through CP_ACP.
  const char gbk[] = "\xC4\xE3\xBA\xC3";
  wchar_t wide[8] = {};
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, gbk, -1, wide, 8);
  check(n == 3 && wide[0] == 0x4F60 && wide[1] == 0x597D, "GBK text converts through CP_ACP");
}

void checkFfmpeg() {
  av_log_set_level(AV_LOG_ERROR);
  check(avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr, "FFmpeg H.264 decoder");
  check(avcodec_find_decoder(AV_CODEC_ID_MJPEG) != nullptr, "FFmpeg MJPEG decoder");
  check(avcodec_find_decoder(AV_CODEC_ID_MPEG4) != nullptr, "FFmpeg MPEG-4 decoder");
  SwsContext* sws = sws_getContext(64, 48, AV_PIX_FMT_YUVJ420P, 32, 24, AV_PIX_FMT_YUV420P,
                                   SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  check(sws != nullptr, "FFmpeg scaler to planar YUV 4:2:0");
  sws_freeContext(sws);
}

void checkWindow() {
  std::printf("screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  check(GetSystemMetrics(SM_CXSCREEN) == 1280 && GetSystemMetrics(SM_CYSCREEN) == 1024,
        "screen of the test display is 1280x1024");
  HWND wnd = CreateWindowExW(0, L"STATIC", L"wine_env_check", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             10, 10, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  check(wnd != nullptr, "a top-level window can be created");
  if (wnd) {
    HDC dc = GetDC(wnd);
    const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
    check(bits == 24 || bits == 32, "window device context has a true-colour format");
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
    } else if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
      exitCode = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: wine_env_check [--window] [--exit N]\n");
      return 2;
    }
  }
  checkCodePage();
  checkFfmpeg();
  if (window) checkWindow();
  if (g_failures != 0) return 1;
  return exitCode;
}
