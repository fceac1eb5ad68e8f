/*
 * Drives another process's Win32 windows for tests. It finds top-level windows by process and a
 * test function by polling EnumWindows, and finds controls by id anywhere below a window. It fills
 * in and submits the login dialog through window messages. It copies a window's client area from
 * the screen to save it as PNG or to count its colours. WaitVideo and WaitResultRow poll through
 * WaitFor until the video control shows varied colours for half a second or the result list has a
 * row. Every wait sleeps 50 ms between looks, and text and check-box messages give up on a hung
 * window after 2 s.
 */
#include "host_driver.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "win32ui/GdiplusInc.h"
#include "win32ui/Gdi.h"

namespace hostdrv {

namespace {

// Control ids of the host's login dialog and of the control's main window.
constexpr int kLoginAddressBox = 224;
constexpr int kLoginUser = 226;
constexpr int kLoginPassword = 1138;
constexpr int kLoginRemember = 225;
constexpr int kLogoutButton = 256;

// What one EnumWindows pass looks for. A nonzero pid picks only that process, otherwise any
// process except notPid; found is the first visible window that accept takes.
struct Search {
  DWORD pid;
  DWORD notPid;
  const std::function<bool(HWND)>* accept;
  HWND found;
};

BOOL CALLBACK VisitTop(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (s->pid ? pid != s->pid : pid == s->notPid) return TRUE;
  if (!::IsWindowVisible(hwnd) || !(*s->accept)(hwnd)) return TRUE;
  s->found = hwnd;
  // FALSE stops the enumeration at the first match.
  return FALSE;
}

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK VisitChild(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  // EnumChildWindows visits every descendant, not only direct children, so controls inside nested
  // windows are found too.
  if (::GetDlgCtrlID(hwnd) != s->id || !::IsWindowVisible(hwnd)) return TRUE;
  s->found = hwnd;
  return FALSE;
}

std::wstring ClassOf(HWND hwnd) {
  // Class names longer than 63 characters are cut.
  wchar_t cls[64] = {};
  ::GetClassNameW(hwnd, cls, 64);
  return cls;
}

std::wstring TextOf(HWND hwnd) {
  // The zeroed buffer yields an empty string if the window does not answer in time; longer texts
  // are cut at 1023 characters.
  std::vector<wchar_t> buf(1024);
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
  return buf.data();
}

void SetText(HWND hwnd, const std::wstring& text) {
  ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
}

}  // namespace

DWORD HostProcess::WaitExit(DWORD ms) const {
  // STILL_ACTIVE stands both for no process and for no exit within `ms`.
  if (!process || ::WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process, &code);
  return code;
}

bool Start(const std::wstring& exe, HostProcess& out) {
  out.Close();
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets a writable buffer rather than
  // c_str().
  if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  ::CloseHandle(pi.hThread);
  out.process = pi.hProcess;
  out.pid = pi.dwProcessId;
  return true;
}

HWND WaitTopWindow(DWORD pid, const std::function<bool(HWND)>& accept, DWORD ms, DWORD notPid) {
  const DWORD end = ::GetTickCount() + ms;
  for (;;) {
    Search s{pid, notPid, &accept, nullptr};
    ::EnumWindows(&VisitTop, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    // The signed difference keeps the deadline right across a GetTickCount wrap. At least one
    // search runs even with ms 0.
    if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return nullptr;
    ::Sleep(50);
  }
}

HWND FindDescendant(HWND root, int id) {
  ChildSearch s{id, nullptr};
  ::EnumChildWindows(root, &VisitChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool IsLoginDialog(HWND hwnd) {
  // GetDlgItem looks at direct children only, unlike FindDescendant.
  return ::GetDlgItem(hwnd, kLoginAddressBox) && ::GetDlgItem(hwnd, IDOK) && ::GetDlgItem(hwnd, kLoginPassword);
}

// The logout button may sit in a nested child, hence the deep search; the login test keeps the
// login dialog itself from matching.
bool IsMainDialog(HWND hwnd) { return !IsLoginDialog(hwnd) && FindDescendant(hwnd, kLogoutButton) != nullptr; }

void SubmitLogin(HWND login, const std::wstring& address, const std::wstring& user, const std::wstring& password,
                 bool remember) {
  SetText(::GetDlgItem(login, kLoginAddressBox), address);
  SetText(::GetDlgItem(login, kLoginUser), user);
  SetText(::GetDlgItem(login, kLoginPassword), password);
  ::SendMessageTimeoutW(::GetDlgItem(login, kLoginRemember), BM_SETCHECK, remember ? BST_CHECKED : BST_UNCHECKED, 0,
                        SMTO_ABORTIFHUNG, 2000, nullptr);
  PressButton(::GetDlgItem(login, IDOK));
}

// Posts the click notification the button would send its parent, so the driver returns without
// waiting for the dialog to handle it.
void PressButton(HWND button) {
  ::PostMessageW(::GetParent(button), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

HWND WaitMessageBox(DWORD pid, const std::wstring& caption, DWORD ms) {
  // Dialog-class windows of the process whose title equals caption, with the login dialog
  // excluded.
  return WaitTopWindow(
      pid, [&](HWND hwnd) { return ClassOf(hwnd) == L"#32770" && TextOf(hwnd) == caption && !IsLoginDialog(hwnd); },
      ms);
}

std::wstring MessageBoxText(HWND box) {
  HWND text = ::GetDlgItem(box, 0xFFFF);
  return text ? TextOf(text) : std::wstring();
}

namespace {

// The client area of `hwnd` copied from the screen into a new bitmap; null
// when the window has no area.
HBITMAP CopyFromScreen(HWND hwnd, int* width, int* height) {
  // The client area: without a window manager the frame is not drawn.
  RECT rc{};
  // Client coordinates mapped to the screen give the area to copy. Whatever covers the window on
  // screen is copied with it.
  if (!::GetClientRect(hwnd, &rc)) return nullptr;
  ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  *width = w;
  *height = h;
  // The caller owns the bitmap and must delete it.
  return bmp;
}

constexpr int kLiveVideo = 1000;
constexpr int kLiveResults = 1004;

}  // namespace

bool SaveWindowPng(HWND hwnd, const std::wstring& path) {
  int w = 0, h = 0;
  HBITMAP bmp = CopyFromScreen(hwnd, &w, &h);
  if (!bmp) return false;
  bool ok = false;
  {
    // The Bitmap in this scope is destroyed before the session object, because locals end in
    // reverse order.
    ui::GdiplusSession gdiplus;
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // At least one byte, so data() is usable even when no encoder is listed.
    std::vector<BYTE> buf(size ? size : 1);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    const CLSID* png = nullptr;
    // The PNG encoder is found by MIME type; without one nothing is saved and false is returned.
    if (size && Gdiplus::GetImageEncoders(count, size, encoders) == Gdiplus::Ok)
      for (UINT i = 0; i < count; ++i)
        if (wcscmp(encoders[i].MimeType, L"image/png") == 0) png = &encoders[i].Clsid;
    if (png) {
      Gdiplus::Bitmap picture(bmp, nullptr);
      ok = picture.Save(path.c_str(), png, nullptr) == Gdiplus::Ok;
    }
  }
  ::DeleteObject(bmp);
  return ok;
}

int ScreenColours(HWND hwnd) {
  int w = 0, h = 0;
  HBITMAP bmp = CopyFromScreen(hwnd, &w, &h);
  if (!bmp) return 0;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for rows top-down; 32 bits make each pixel one DWORD.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(w) * h);
  HDC screen = ::GetDC(nullptr);
  const int rows = ::GetDIBits(screen, bmp, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(bmp);
  // A partial copy counts as no colours.
  if (rows != h) return 0;
  std::vector<DWORD> seen;
  // Samples every 7th pixel and stops at 64 distinct colours, with the alpha byte masked off. A
  // 100 by 100 area gives 1429 samples.
  for (size_t i = 0; i < pixels.size() && seen.size() < 64; i += 7) {
    const DWORD p = pixels[i] & 0xFFFFFF;
    if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  }
  return static_cast<int>(seen.size());
}

COLORREF ScreenPixel(HWND hwnd, int x, int y) {
  int w = 0, h = 0;
  HBITMAP bmp = CopyFromScreen(hwnd, &w, &h);
  if (!bmp) return CLR_INVALID;
  COLORREF colour = CLR_INVALID;
  // Coordinates are client pixels; a point outside the area gives CLR_INVALID.
  if (x >= 0 && y >= 0 && x < w && y < h) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    colour = ::GetPixel(mem, x, y);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }
  ::DeleteObject(bmp);
  return colour;
}

namespace {

bool WaitFor(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  for (;;) {
    // The condition is tried before the deadline, so ms 0 still gets one look.
    if (done()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
}

}  // namespace

bool WaitVideo(HWND main, DWORD ms) {
  // Seen on the screen in every look for half a second: not a single frame
  // between the window's first paints.
  ULONGLONG since = 0;
  return WaitFor(
      [&] {
        HWND video = FindDescendant(main, kLiveVideo);
        // Fewer than 24 sampled colours, or no video control, restarts the half second.
        if (!video || ScreenColours(video) < 24) {
          since = 0;
          return false;
        }
        if (!since) since = ::GetTickCount64();
        return ::GetTickCount64() - since >= 500;
      },
      ms);
}

bool WaitResultRow(HWND main, DWORD ms) {
  return WaitFor(
      [&] {
        HWND list = FindDescendant(main, kLiveResults);
        // Any item in the result list view counts as a row.
        return list && ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0;
      },
      ms);
}

}  // namespace hostdrv
