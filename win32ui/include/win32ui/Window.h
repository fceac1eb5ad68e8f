// A window object over a Win32 window: creation and subclassing, virtual
// handlers for the common messages, and the reflection of control
// notifications to the object of the control that sent them.
//
// A handler runs inside the window procedure; its base implementation calls
// Default(), which passes the current message to the previous procedure. A
// handler that does its own work simply does not call it.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND m_hWnd = nullptr;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Registers (once per module) a window class that these objects use.
  static const wchar_t* RegisterClass(const wchar_t* name, UINT style = CS_DBLCLKS, HBRUSH background = nullptr,
                                      HCURSOR cursor = nullptr);
  // Creates a window of `className` bound to this object from its first message.
  bool CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rc,
                HWND parent, UINT_PTR idOrMenu);
  // Binds this object to an existing window and routes its messages here.
  bool SubclassWindow(HWND hwnd);
  bool SubclassDlgItem(UINT id, HWND parent);
  HWND UnsubclassWindow();
  // The object bound to `hwnd` by this module, or null.
  static Window* FromHandle(HWND hwnd);
  bool DestroyWindow();

  // Thin helpers over the window functions.
  BOOL ShowWindow(int cmd) const { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) const {
    return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
  }
  BOOL MoveWindow(const RECT& rc, BOOL repaint = TRUE) const {
    return ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, repaint);
  }
  RECT GetClientRect() const;
  RECT GetWindowRect() const;
  // Window rectangle in the client coordinates of the parent.
  RECT GetRectInParent() const;
  void Invalidate(BOOL erase = TRUE) const { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void UpdateWindow() const { ::UpdateWindow(m_hWnd); }
  void RedrawNow() const { ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }
  void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
  std::wstring GetWindowText() const;
  void SetFont(HFONT font, BOOL redraw = TRUE) const { ::SendMessageW(m_hWnd, WM_SETFONT, (WPARAM)font, redraw); }
  HFONT GetFont() const { return (HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND SetFocus() const { return ::SetFocus(m_hWnd); }
  UINT GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT ms) const { return ::SetTimer(m_hWnd, id, ms, nullptr); }
  BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(m_hWnd, msg, wp, lp); }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageW(m_hWnd, msg, wp, lp); }
  LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
  void ModifyStyle(DWORD remove, DWORD add) const;
  void ModifyStyleEx(DWORD remove, DWORD add) const;

  // Gives the window a look at a message before it is dispatched; true
  // means the message was handled and must not be dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }

 protected:
  // The window procedure of the object: dispatches to the handlers below.
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // Passes the message being handled to the previous window procedure.
  LRESULT Default();
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);

  // A notification (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM,
  // WM_HSCROLL, WM_VSCROLL) that this control sent to its parent; return
  // true with `result` set to stop the parent from handling it.
  virtual bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }

  // Called when SubclassWindow has bound the object to an existing window.
  virtual void PreSubclassWindow() {}

  // Any message not covered by a handler below; return true when handled.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }

  virtual int OnCreate(CREATESTRUCTW* cs) { return static_cast<int>(Default()); }
  virtual void OnDestroy() { Default(); }
  // Called after the last message of the window; the object is unbound.
  virtual void PostNcDestroy() {}
  virtual void OnClose() { Default(); }
  virtual void OnPaint() { Default(); }
  virtual BOOL OnEraseBkgnd(HDC dc) { return static_cast<BOOL>(Default()); }
  virtual void OnTimer(UINT_PTR id) { Default(); }
  virtual void OnSize(UINT type, int cx, int cy) { Default(); }
  virtual void OnMove(int x, int y) { Default(); }
  virtual void OnShowWindow(BOOL show, UINT status) { Default(); }
  virtual void OnMouseMove(UINT flags, POINT pt) { Default(); }
  virtual void OnLButtonDown(UINT flags, POINT pt) { Default(); }
  virtual void OnLButtonUp(UINT flags, POINT pt) { Default(); }
  virtual void OnLButtonDblClk(UINT flags, POINT pt) { Default(); }
  virtual void OnRButtonDown(UINT flags, POINT pt) { Default(); }
  virtual void OnRButtonUp(UINT flags, POINT pt) { Default(); }
  virtual void OnMouseHover(UINT flags, POINT pt) { Default(); }
  virtual void OnMouseLeave() { Default(); }
  virtual BOOL OnMouseWheel(UINT flags, short delta, POINT pt) { return static_cast<BOOL>(Default()); }
  virtual BOOL OnSetCursor(HWND hwnd, UINT hitTest, UINT message) { return static_cast<BOOL>(Default()); }
  virtual void OnSetFocus(HWND oldFocus) { Default(); }
  virtual void OnKillFocus(HWND newFocus) { Default(); }
  virtual void OnHScroll(UINT code, UINT pos, HWND scrollBar) { Default(); }
  virtual void OnVScroll(UINT code, UINT pos, HWND scrollBar) { Default(); }
  // WM_CTLCOLOR*: `type` is one of the CTLCOLOR_ values.
  virtual HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) { return reinterpret_cast<HBRUSH>(Default()); }
  // WM_COMMAND: true when handled.
  virtual bool OnCommand(UINT id, UINT code, HWND ctl) { return false; }
  // WM_NOTIFY: true when handled, with the result in `result`.
  virtual bool OnNotify(NMHDR* nm, LRESULT& result) { return false; }

  // The message being handled (valid inside a handler).
  const MSG& CurrentMessage() const { return m_cur; }

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  bool ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void Bind(HWND hwnd);
  void Unbind();

  WNDPROC m_prevProc = nullptr;
  MSG m_cur{};

  friend class Dialog;
  friend struct CreationHook;
};

// Routes the next window created on this thread to `wnd` (from its very
// first message). Used by window and dialog creation.
struct CreationHook {
  explicit CreationHook(Window* wnd);
  ~CreationHook();
  CreationHook(const CreationHook&) = delete;
  CreationHook& operator=(const CreationHook&) = delete;
  static void BindCreated(Window* wnd, HWND hwnd) { wnd->Bind(hwnd); }
};

// Walks from the window of `msg` up through its parents and gives every
// framework window on the way a look at the message; true when one took it.
BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

}  // namespace ui
