/*
 * Module-level helpers: finding the module that holds this code and its file path, creating the UI
 * font with a fallback face, loading string resources, reading window text, printf-style
 * formatting, message boxes and GUID text.
 */
#include "win32ui/Common.h"

#include <cstdarg>
#include <vector>

#include "win32ui/Com.h"

namespace ui {

const wchar_t kUiFontFace[] = L"微软雅黑";
const wchar_t kUiFallbackFontFace[] = L"宋体";

HINSTANCE ModuleInstance() {
  // Asks for the module containing this function's address, so code in a DLL gets the DLL's handle
  // rather than the host executable's; the reference count is left unchanged.
  HMODULE mod = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &mod);
  return mod;
}

std::wstring ModulePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(ModuleInstance(), buf.data(), static_cast<DWORD>(buf.size()));
    // A truncated path comes back with n equal to the buffer size, so the buffer doubles, 260,
    // 520, and on to 33280, after which the attempt is given up with an empty result.
    if (n == 0) return std::wstring();
    if (n < buf.size()) return std::wstring(buf.data(), n);
    if (buf.size() >= 32768) return std::wstring();
    buf.resize(buf.size() * 2);
  }
}

static int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lp) {
  *reinterpret_cast<bool*>(lp) = true;
  // Returning 0 stops the enumeration at the first match.
  return 0;
}

bool FontFaceExists(const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(dc, &lf, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

static HFONT MakeFont(const wchar_t* face, int height, int weight) {
  return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

HFONT CreateUiFont(int height, int fallbackHeight, int weight) {
  if (FontFaceExists(kUiFontFace))
    if (HFONT f = MakeFont(kUiFontFace, height, weight)) return f;
  // Used when the first face is not installed or cannot be created, at fallbackHeight rather than
  // height.
  return MakeFont(kUiFallbackFontFace, fallbackHeight, weight);
}

HFONT CreateUiFont(int height, int weight) { return CreateUiFont(height, height, weight); }

std::wstring LoadStringResource(UINT id) {
  const wchar_t* p = nullptr;
  // With a buffer size of 0, LoadStringW stores a read-only pointer to the resource text itself,
  // which is not null-terminated, so n bounds the copy.
  int n = ::LoadStringW(ModuleInstance(), id, reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::wstring(p, n) : std::wstring();
}

std::wstring GetWindowTextString(HWND hwnd) {
  if (!hwnd) return std::wstring();
  int n = ::GetWindowTextLengthW(hwnd);
  if (n <= 0) return std::wstring();
  std::vector<wchar_t> buf(static_cast<size_t>(n) + 1);
  int got = ::GetWindowTextW(hwnd, buf.data(), n + 1);
  return std::wstring(buf.data(), got > 0 ? got : 0);
}

std::wstring Format(const wchar_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  // _vscwprintf counts characters without the terminator; the string gets one more so _vsnwprintf
  // can write it, then is trimmed back to n. ap2 is a copy because ap is used up by the count.
  int n = _vscwprintf(fmt, ap);
  va_end(ap);
  std::wstring out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    _vsnwprintf(&out[0], out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

int MessageBoxText(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) {
  return ::MessageBoxW(owner, text.c_str(), caption, type);
}

std::wstring GuidToString(REFGUID guid) {
  wchar_t buf[64] = {};
  ::StringFromGUID2(guid, buf, 64);
  return buf;
}

}  // namespace ui
