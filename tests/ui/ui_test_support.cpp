/*
 * Creates the host window from the class name ui::Window::RegisterClass returns, cx by cy at the
 * screen origin, visible and clipping its children.
 */
#include "ui_test_support.h"

#include "win32ui/Window.h"

namespace uitest {

HWND CreateHostWindow(int cx, int cy) {
  const wchar_t* cls = ui::Window::RegisterClass(L"UiTestHost", 0, (HBRUSH)(COLOR_WINDOW + 1));
  HWND hwnd = ::CreateWindowExW(0, cls, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  return hwnd;
}

}  // namespace uitest
