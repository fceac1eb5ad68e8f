// Answering the message boxes and modal dialogs a page opens while a test
// drives it: a thread timer finds them among the thread's windows.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace uitest {

// Presses a key as the user would: the key-down goes through the queue of
// the window that has the focus.
inline void PressKey(HWND hwnd, UINT vk) {
  ::PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
  ::PostMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}

// While alive, answers every visible message box of this thread and records
// its caption and text: IDOK, or IDCANCEL for the captions in `cancel`; or
// with the Enter key posted to the box's OK button, as the user presses it.
class Boxes {
 public:
  enum class Answer { Command, EnterKey };
  explicit Boxes(Answer answer = Answer::Command, std::wstring cancelCaption = L"")
      : m_answer(answer), m_cancel(std::move(cancelCaption)) {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 40, &Tick);
  }
  ~Boxes() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }
  struct Seen {
    std::wstring caption, text;
  };
  std::vector<Seen> seen;
  bool stuck = false;  // a box did not close on its answer
  // The texts of the boxes with `caption`.
  std::vector<std::wstring> Texts(const wchar_t* caption) const {
    std::vector<std::wstring> out;
    for (const Seen& s : seen)
      if (s.caption == caption) out.push_back(s.text);
    return out;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (s_current) ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, 0);
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    Boxes* self = s_current;
    wchar_t cls[32] = {}, caption[128] = {}, text[512] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd) || !::GetDlgItem(hwnd, 0xFFFF)) return TRUE;
    for (const auto& done : self->m_done) {
      if (done.first != hwnd) continue;
      // A box that the key did not close within two seconds is closed
      // another way, so that the test goes on and reports it.
      if (::GetTickCount() - done.second > 2000) {
        self->stuck = true;
        ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
      }
      return TRUE;
    }
    self->m_done.emplace_back(hwnd, ::GetTickCount());
    ::GetWindowTextW(hwnd, caption, 128);
    ::GetDlgItemTextW(hwnd, 0xFFFF, text, 512);
    self->seen.push_back(Seen{caption, text});
    if (self->m_answer == Answer::EnterKey) {
      HWND ok = ::GetDlgItem(hwnd, IDOK);
      PressKey(ok ? ok : hwnd, VK_RETURN);
    } else {
      ::PostMessageW(hwnd, WM_COMMAND, self->m_cancel == caption ? IDCANCEL : IDOK, 0);
    }
    return TRUE;
  }
  Answer m_answer;
  std::wstring m_cancel;
  UINT_PTR m_timer = 0;
  std::vector<std::pair<HWND, DWORD>> m_done;
  static inline Boxes* s_current = nullptr;
};

// While alive, runs `act` once on each new visible dialog of this thread
// whose caption is `caption` (a modal dialog a click opened): `act` fills
// its controls and ends it.
class DialogDriver {
 public:
  DialogDriver(std::wstring caption, std::function<void(HWND)> act)
      : m_caption(std::move(caption)), m_act(std::move(act)) {
    s_active.push_back(this);
    m_timer = ::SetTimer(nullptr, 0, 40, &Tick);
  }
  ~DialogDriver() {
    ::KillTimer(nullptr, m_timer);
    s_active.erase(std::find(s_active.begin(), s_active.end(), this));
  }
  int runs = 0;

 private:
  // Drivers may be alive together (a dialog opened from a driven dialog);
  // each timer visits the windows for every driver.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    for (DialogDriver* driver : std::vector<DialogDriver*>(s_active))
      if (std::find(s_active.begin(), s_active.end(), driver) != s_active.end())
        ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, reinterpret_cast<LPARAM>(driver));
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM lp) {
    DialogDriver* self = reinterpret_cast<DialogDriver*>(lp);
    wchar_t cls[32] = {}, caption[128] = {};
    ::GetClassNameW(hwnd, cls, 32);
    ::GetWindowTextW(hwnd, caption, 128);
    if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd) || self->m_caption != caption) return TRUE;
    for (HWND done : self->m_done)
      if (done == hwnd) return TRUE;
    self->m_done.push_back(hwnd);
    ++self->runs;
    self->m_act(hwnd);
    return TRUE;
  }
  std::wstring m_caption;
  std::function<void(HWND)> m_act;
  UINT_PTR m_timer = 0;
  std::vector<HWND> m_done;
  static inline std::vector<DialogDriver*> s_active;
};

}  // namespace uitest
