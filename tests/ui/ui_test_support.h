// Helpers of the Windows user-interface tests: message pumping and an
// automatic closer of modal message boxes and dialogs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "../lib/EventDeadline.h"

namespace uitest {

using testsupport::kEventDeadlineMs;

// Dispatches the thread's messages for about `ms` milliseconds.
inline void Pump(int ms = 50) {
  DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  MSG msg;
  do {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::wstring& path) {
  std::string out;
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  ::CloseHandle(f);
  return out;
}

// What a closed modal window showed.
struct SeenWindow {
  std::wstring caption;
  std::wstring text;  // the message text (control 0xFFFF) or `textId`
  std::wstring okText;
};

// While alive, closes with `command` every visible modal dialog window
// (class #32770) of this thread whose caption is `caption`, recording it.
// Works from inside the modal loop through a thread timer.
class ModalCloser {
 public:
  explicit ModalCloser(const wchar_t* caption, int textId = 0xFFFF, WPARAM command = IDOK)
      : m_caption(caption), m_textId(textId), m_command(command) {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 30, &ModalCloser::Tick);
  }
  ~ModalCloser() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }
  const std::vector<SeenWindow>& seen() const { return m_seen; }
  // Called with each recorded dialog before it is closed (it is shown).
  std::function<void(HWND)> onSeen;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!s_current) return;
    ::EnumThreadWindows(::GetCurrentThreadId(), &ModalCloser::Visit, 0);
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    ModalCloser* self = s_current;
    wchar_t cls[32] = {}, caption[256] = {}, text[1024] = {}, ok[64] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
    ::GetWindowTextW(hwnd, caption, 256);
    if (self->m_caption != caption) return TRUE;
    for (HWND done : self->m_done)
      if (done == hwnd) return TRUE;
    self->m_done.push_back(hwnd);
    ::GetDlgItemTextW(hwnd, self->m_textId, text, 1024);
    ::GetDlgItemTextW(hwnd, IDOK, ok, 64);
    self->m_seen.push_back(SeenWindow{caption, text, ok});
    if (self->onSeen) self->onSeen(hwnd);
    ::PostMessageW(hwnd, WM_COMMAND, self->m_command, 0);
    return TRUE;
  }

  std::wstring m_caption;
  int m_textId;
  WPARAM m_command;
  UINT_PTR m_timer = 0;
  std::vector<SeenWindow> m_seen;
  std::vector<HWND> m_done;
  static inline ModalCloser* s_current = nullptr;
};

// A plain top-level window for hosting child pages and controls.
HWND CreateHostWindow(int cx = 640, int cy = 480);

}  // namespace uitest
