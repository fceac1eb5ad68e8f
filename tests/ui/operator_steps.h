// What an operator does on a page before he saves, for the tests that
// expect a save to write back what the camera gave: he moves the focus
// through the page with the Tab key, and he types a value the page refuses,
// saves, and types back the text that was there. Neither is a change of a
// camera's value.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_boxes.h"
#include "shell_test_support.h"

namespace uitest {

// Dispatches the messages waiting in the thread's queue.
inline void DispatchWaiting() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Gives control `ctl` of `page` the focus as the dialog manager does for the
// Tab key, and dispatches what that brings; true when the focus is there (in
// the control or one of its parts, such as a field of an address control).
inline bool FocusControl(HWND page, HWND ctl) {
  ::SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl), TRUE);
  DispatchWaiting();
  const HWND focus = ::GetFocus();
  return focus == ctl || ::IsChild(ctl, focus);
}

// Moves the focus through every control of `page` that takes it, in the
// page's tab order, from the first back to the first; returns the controls
// in the order they got it. Each gets the focus for real, so that whatever a
// page or control does on gaining or losing the focus happens.
inline std::vector<HWND> WalkFocus(HWND page) {
  std::vector<HWND> stops;
  const HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE);
  for (HWND ctl = first; ctl;) {
    stops.push_back(ctl);
    ctl = ::GetNextDlgTabItem(page, ctl, FALSE);
    if (ctl == first || stops.size() > 200) break;
  }
  EXPECT_FALSE(stops.empty()) << "no control of the page takes the focus";
  for (HWND ctl : stops) EXPECT_TRUE(FocusControl(page, ctl)) << "control " << ::GetDlgCtrlID(ctl);
  if (!stops.empty()) EXPECT_TRUE(FocusControl(page, stops.front()));
  return stops;
}

// A value the operator types that the page's save refuses: the edit `id`
// and its text.
struct Refusal {
  int id = 0;
  const wchar_t* typed = nullptr;
};

// The operator types `r.typed` into its edit (when it takes input) and saves
// with `save`: the save
// is refused with a message box (answered with OK), nothing is sent (`sent`
// counts what the save would send, 0 when it is left out), and the field
// still shows what he typed. Then he types back the text the field showed
// before.
inline void RefusedSave(HWND page, const Refusal& r, int save, const std::function<int()>& sent = nullptr) {
  HWND edit = ::GetDlgItem(page, r.id);
  ASSERT_TRUE(edit) << "no field " << r.id;
  // A field greyed out for the camera's values cannot be typed into.
  if (!::IsWindowEnabled(edit) || !::IsWindowVisible(edit)) return;
  wchar_t before[512] = {};
  ::GetWindowTextW(edit, before, 512);
  const int sentBefore = sent ? sent() : 0;
  EXPECT_TRUE(FocusControl(page, edit));
  ::SetWindowTextW(edit, r.typed);
  {
    Boxes boxes;
    Click(page, save);
    EXPECT_FALSE(boxes.seen.empty()) << "the typed value of field " << r.id << " is refused with a message";
  }
  DispatchWaiting();
  if (sent) EXPECT_EQ(sent(), sentBefore) << "a refused save sends nothing";
  wchar_t after[512] = {};
  ::GetWindowTextW(edit, after, 512);
  EXPECT_EQ(std::wstring(after), std::wstring(r.typed)) << "the refusal rewrote the field";
  EXPECT_TRUE(FocusControl(page, edit));
  ::SetWindowTextW(edit, before);
  DispatchWaiting();
}

// Both steps, as a save-untouched table runs them before its save: the focus
// walk, then the refused save when the row names one.
inline void OperatorStepsBeforeSave(HWND page, const Refusal& r, int save, const std::function<int()>& sent = nullptr) {
  WalkFocus(page);
  if (r.id) RefusedSave(page, r, save, sent);
  WalkFocus(page);
}

}  // namespace uitest
