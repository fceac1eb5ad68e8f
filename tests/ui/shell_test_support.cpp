/*
 * Test helpers for the control-shell tests: they pump messages and send dialog commands the way
 * clicks do, and set up a temporary install folder registered as the control's InprocServer32
 * path. They also create the control inside a host window, drive the simulated camera over its
 * control connection, and capture and compare window pixels. ScopedInstallFolder writes its
 * registry key when constructed and deletes it when destroyed. HostedControl::Create takes the
 * control object from the factory of the registration it is given. CopyPixels is the single path
 * that both capture functions use to read pixels.
 */
#include "shell_test_support.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>

#include "JxLPRSDK.h"
#include "ShellHelpers.h"
#include "win32ui/GdiplusInc.h"

namespace uitest {

std::wstring g_simcamState;
std::wstring g_screenshotDir;

bool PumpUntil(const std::function<bool()>& done, int ms) {
  // DWORD arithmetic wraps. Casting `end - now` to a signed LONG keeps the deadline right across
  // the tick counter's wrap: with end = 5 and now = 0xFFFFFFFE the difference is 7, so pumping
  // goes on.
  DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  MSG msg;
  for (;;) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Checked after the queue is drained, so a condition set by a dispatched message counts before
    // the deadline does. With ms = 0 it is still checked once.
    if (done()) return true;
    if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return false;
    ::Sleep(5);
  }
}

// SendMessageW is synchronous, so the dialog's handler has run by the time Click returns.
void Click(HWND dlg, int id) {
  ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

void SelectHostTab(HWND host, int tabId, int index) {
  HWND tab = ::GetDlgItem(host, tabId);
  ::SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the notification a user's click would cause is built
  // by hand: hwndFrom, idFrom and code.
  NMHDR nm{tab, static_cast<UINT_PTR>(tabId), static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageW(host, WM_NOTIFY, static_cast<WPARAM>(tabId), reinterpret_cast<LPARAM>(&nm));
}

// ---------------------------------------------------------------- install folder

namespace {

std::wstring InprocKey() { return std::wstring(L"CLSID\\") + kKestrelOcxClsidText + L"\\InprocServer32"; }

}  // namespace

ScopedInstallFolder::ScopedInstallFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  GUID id{};
  ::CoCreateGuid(&id);
  wchar_t name[64] = {};
  ::StringFromGUID2(id, name, 64);
  // The GUID text with its braces fits the 64-character buffer. The trailing backslash lets "data"
  // and file names be appended directly.
  m_path = std::wstring(temp) + L"kestrel-shell-" + name + L"\\";
  ::CreateDirectoryW(m_path.c_str(), nullptr);
  ::CreateDirectoryW((m_path + L"data").c_str(), nullptr);
  const std::wstring ocx = m_path + L"KestrelOcx.ocx";
  HKEY key = nullptr;
  // If the key cannot be created, the folder still exists but is not registered.
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, InprocKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(ocx.c_str()),
                     static_cast<DWORD>((ocx.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
}

ScopedInstallFolder::~ScopedInstallFolder() {
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kKestrelOcxClsidText).c_str());
  // Only these two files are deleted. RemoveDirectoryW removes only empty folders, so any other
  // file left behind keeps the folder in place.
  for (const std::wstring& file : {UserIni(), ConfigIni()}) ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW((m_path + L"data").c_str());
  ::RemoveDirectoryW(m_path.c_str());
}

std::wstring ScopedInstallFolder::Ini(const std::wstring& file, const wchar_t* key) {
  wchar_t buf[1024] = {};
  ::GetPrivateProfileStringW(L"Orvan", key, L"<absent>", buf, 1024, file.c_str());
  return buf;
}

// ---------------------------------------------------------------- hosted control

HRESULT HostedControl::Create(ControlClassRegistration& registration, long loadType, int cx, int cy) {
  // Events are cleared and recording is attached before Create, so events fired during creation
  // are kept.
  events.clear();
  parent = CreateHostWindow(cx + 40, cy + 60);
  RecordEvents(host, events);
  // Cleared first so that `ctrl` stays null unless this Create makes the factory produce an
  // object.
  registration.factory.last = nullptr;
  HRESULT hr = host.Create(parent, RECT{0, 0, cx, cy}, CLSID_KestrelOcx,
                           {{L"LoadType", ui::Variant(loadType)}});
  ctrl = registration.factory.last;
  return hr;
}

void HostedControl::Destroy() {
  // The hosted control goes before its parent window is destroyed.
  host.Destroy();
  ctrl = nullptr;
  if (parent) ::DestroyWindow(parent);
  parent = nullptr;
}

// ---------------------------------------------------------------- camera

bool TestCamera::Open(const std::string& cameraAddress, std::string& error) {
  address = cameraAddress;
  // Reuses an already open control connection. `address` is replaced either way.
  return control.IsOpen() || control.Open(g_simcamState, error);
}

bool TestCamera::Reset(const std::wstring& password, const std::string& model, const std::string& software) {
  // `&&` stops at the first command that does not answer "OK".
  return Cmd("RESET") == "OK" && Cmd("FAULT CLEAR") == "OK" && Cmd("USERS CLEAR") == "OK" &&
         Cmd("USER admin " + SimcamControl::HexText(password)) == "OK" &&
         Cmd("DEVINFO model " + SimcamControl::HexText(std::wstring(model.begin(), model.end()))) == "OK" &&
         Cmd("DEVINFO software " + SimcamControl::HexText(std::wstring(software.begin(), software.end()))) == "OK";
}

int TestCamera::OpenConnection(const char* user, const char* password) {
  return JxLPRClient_OpenEx_Type(address.c_str(), LPR_RTSP_PORT_MAIN, user, password, LPR_OPEN_NO_VIDEO);
}

// ---------------------------------------------------------------- pictures

COLORREF Capture::At(int x, int y) const {
  // Out-of-range points give CLR_INVALID, which NearColor never matches.
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  DWORD p = pixels[static_cast<size_t>(y) * width + x];
  // Reorders 0x00RRGGBB into COLORREF: 0x00FF8000 becomes RGB(255, 128, 0).
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

namespace {

// Copies a width x height block at (x, y) of `source` (a window's or the
// screen's device context).
Capture CopyPixels(HDC source, int x, int y, int width, int height) {
  Capture c;
  c.width = width;
  c.height = height;
  if (width <= 0 || height <= 0) return c;
  HDC mem = ::CreateCompatibleDC(source);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // A negative height makes a top-down DIB, so row 0 is the top row, as Capture expects.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, dib);
  ::BitBlt(mem, 0, 0, width, height, source, x, y, SRCCOPY);
  ::GdiFlush();
  c.pixels.assign(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
  // Clears the unused high byte so that pixels compare as plain 0x00RRGGBB values.
  for (DWORD& p : c.pixels) p &= 0x00FFFFFF;
  ::SelectObject(mem, old);
  ::DeleteObject(dib);
  ::DeleteDC(mem);
  return c;
}

}  // namespace

Capture CaptureWindow(HWND hwnd) {
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  HDC dc = ::GetDC(hwnd);
  // GetClientRect has left and top 0, so right and bottom are the width and height.
  Capture c = CopyPixels(dc, 0, 0, rc.right, rc.bottom);
  ::ReleaseDC(hwnd, dc);
  return c;
}

Capture CaptureScreenOf(HWND hwnd) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  POINT origin{0, 0};
  ::ClientToScreen(hwnd, &origin);
  HDC screen = ::GetDC(nullptr);
  // Reads the screen itself, so any window overlapping the client area is captured too.
  Capture c = CopyPixels(screen, origin.x, origin.y, rc.right, rc.bottom);
  ::ReleaseDC(nullptr, screen);
  return c;
}

bool SavePng(const Capture& capture, const std::wstring& path) {
  if (capture.pixels.empty()) return false;
  ui::GdiplusSession gdiplus;
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<BYTE> buf(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  Gdiplus::GetImageEncoders(count, size, encoders);
  const CLSID* png = nullptr;
  // When several encoders report "image/png", the last one is used.
  for (UINT i = 0; i < count; ++i)
    if (wcscmp(encoders[i].MimeType, L"image/png") == 0) png = &encoders[i].Clsid;
  if (!png) return false;
  std::vector<DWORD> pixels = capture.pixels;
  // With PixelFormat32bppARGB the zero high byte would mean fully transparent, so alpha is set to
  // opaque.
  for (DWORD& p : pixels) p |= 0xFF000000;
  // The bitmap reads `pixels` with a stride of width * 4; the vector outlives it.
  Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(pixels.data()));
  return bitmap.Save(path.c_str(), png, nullptr) == Gdiplus::Ok;
}

bool NearColor(COLORREF a, COLORREF b, int tolerance) {
  if (a == CLR_INVALID || b == CLR_INVALID) return false;
  // GetRValue and the others yield bytes that are promoted to int, so each difference can be
  // negative before std::abs.
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace uitest
