/*
 * Binds native window handles to Window objects by swapping each window's procedure for
 * StaticWndProc and recording the pair in a map guarded by g_mapLock. CreateEx uses CreationHook,
 * a per-thread CBT hook, to bind a window while it is being created, while SubclassWindow binds
 * one that already exists. StaticWndProc finds the object, and Dispatch records the current
 * message and calls WindowProc. WindowProc offers the message to OnMessage, reflects control
 * notifications to bound child objects, then either splits it into On* handlers or hands it to the
 * previous procedure. WM_NCDESTROY ends the binding.
 */
#include "win32ui/Window.h"

#include <mutex>
#include <unordered_map>

#include "win32ui/Common.h"

namespace ui {
namespace {

// Windows bound to objects of this module. Each module that links the layer
// has its own map, so an object is only ever called by the code that made it.
std::mutex g_mapLock;
std::unordered_map<HWND, Window*>& HandleMap() {
  // The map is allocated and never freed, so it is never destroyed and lookups stay valid even
  // late in shutdown.
  static auto* map = new std::unordered_map<HWND, Window*>();
  return *map;
}

// These are per thread because a CBT hook only sees windows created on the thread that installed
// it.
thread_local Window* t_creating = nullptr;
thread_local HHOOK t_cbtHook = nullptr;
thread_local int t_cbtDepth = 0;

}  // namespace

static LRESULT CALLBACK CreationHookProc(int code, WPARAM wp, LPARAM lp) {
  // t_creating is cleared before binding, so any window created later during the same creation is
  // not bound to this object.
  if (code == HCBT_CREATEWND && t_creating) {
    Window* w = t_creating;
    t_creating = nullptr;
    CreationHook::BindCreated(w, reinterpret_cast<HWND>(wp));
  }
  return ::CallNextHookEx(t_cbtHook, code, wp, lp);
}

CreationHook::CreationHook(Window* wnd) {
  t_creating = wnd;
  // A depth count lets nested CreationHook scopes share one hook: only the outermost installs it,
  // and only the outermost removes it.
  if (t_cbtDepth++ == 0)
    t_cbtHook = ::SetWindowsHookExW(WH_CBT, CreationHookProc, nullptr, ::GetCurrentThreadId());
}

CreationHook::~CreationHook() {
  t_creating = nullptr;
  if (--t_cbtDepth == 0 && t_cbtHook) {
    ::UnhookWindowsHookEx(t_cbtHook);
    t_cbtHook = nullptr;
  }
}

Window::~Window() {
  if (m_hWnd) {
    // An object that goes away before its window: unbind and close the window
    // so that no message reaches a destroyed object.
    HWND hwnd = m_hWnd;
    Unbind();
    // DestroyWindow works only on the thread that owns the window, so windows owned by other
    // threads are merely unbound.
    if (::IsWindow(hwnd) && ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId())
      ::DestroyWindow(hwnd);
  }
}

const wchar_t* Window::RegisterClass(const wchar_t* name, UINT style, HBRUSH background, HCURSOR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // An already registered class is reused, and its stored settings are left unchanged.
  if (::GetClassInfoExW(ModuleInstance(), name, &wc)) return name;
  // GetClassInfoExW filled wc, so the size field is set again before the fields are overwritten.
  wc.cbSize = sizeof(wc);
  wc.style = style;
  // The class uses DefWindowProcW, so a window only reaches StaticWndProc once Bind replaces its
  // procedure.
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ModuleInstance();
  wc.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  ::RegisterClassExW(&wc);
  return name;
}

bool Window::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rc,
                      HWND parent, UINT_PTR idOrMenu) {
  if (m_hWnd) return false;
  // The hook binds the window before CreateWindowExW sends its first messages, so WM_NCCREATE and
  // WM_CREATE already reach this object.
  CreationHook hook(this);
  HWND hwnd = ::CreateWindowExW(exStyle, className, title, style, rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(idOrMenu), ModuleInstance(),
                                nullptr);
  if (!hwnd) {
    // Creation can fail after the hook has bound the handle, so that binding is undone here.
    if (m_hWnd) Unbind();
    return false;
  }
  // If the hook did not bind, binding happens now, and only messages sent after creation reach the
  // object.
  if (!m_hWnd) Bind(hwnd);
  return true;
}

bool Window::SubclassWindow(HWND hwnd) {
  if (m_hWnd || !hwnd || !::IsWindow(hwnd)) return false;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    // A handle already in the map belongs to another object, so it is refused rather than bound
    // twice.
    if (HandleMap().count(hwnd)) return false;
  }
  Bind(hwnd);
  PreSubclassWindow();
  return true;
}

bool Window::SubclassDlgItem(UINT id, HWND parent) { return SubclassWindow(::GetDlgItem(parent, id)); }

HWND Window::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  Unbind();
  return hwnd;
}

void Window::Bind(HWND hwnd) {
  m_hWnd = hwnd;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    // The map entry is written before the procedure is swapped, so the first message through
    // StaticWndProc can already find this object.
    HandleMap()[hwnd] = this;
  }
  m_prevProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::StaticWndProc)));
}

void Window::Unbind() {
  if (!m_hWnd) return;
  // The old procedure is restored only if StaticWndProc is still installed; if another procedure
  // has replaced it since, that chain is left intact.
  if (m_prevProc && ::IsWindow(m_hWnd) &&
      ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Window::StaticWndProc))
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    HandleMap().erase(m_hWnd);
  }
  m_hWnd = nullptr;
}

Window* Window::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto it = HandleMap().find(hwnd);
  return it == HandleMap().end() ? nullptr : it->second;
}

bool Window::DestroyWindow() {
  if (!m_hWnd) return false;
  return ::DestroyWindow(m_hWnd) != FALSE;
}

RECT Window::GetClientRect() const {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  return rc;
}

RECT Window::GetWindowRect() const {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  return rc;
}

RECT Window::GetRectInParent() const {
  RECT rc = GetWindowRect();
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

std::wstring Window::GetWindowText() const { return GetWindowTextString(m_hWnd); }

void Window::ModifyStyle(DWORD remove, DWORD add) const {
  LONG_PTR s = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (s & ~static_cast<LONG_PTR>(remove)) | add);
}

void Window::ModifyStyleEx(DWORD remove, DWORD add) const {
  LONG_PTR s = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (s & ~static_cast<LONG_PTR>(remove)) | add);
}

LRESULT Window::Default() {
  // Default forwards the message being handled now, as Dispatch recorded it in m_cur.
  return ::CallWindowProcW(m_prevProc ? m_prevProc : ::DefWindowProcW, m_hWnd, m_cur.message, m_cur.wParam,
                           m_cur.lParam);
}

LRESULT Window::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  return ::CallWindowProcW(m_prevProc ? m_prevProc : ::DefWindowProcW, m_hWnd, msg, wp, lp);
}

LRESULT CALLBACK Window::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(hwnd);
  // Messages for unbound handles go straight to DefWindowProcW.
  if (!w) return ::DefWindowProcW(hwnd, msg, wp, lp);
  // WM_NCDESTROY is the last message a window receives. The object handles it first, then is
  // unbound, and PostNcDestroy runs last because it may end the object's life.
  if (msg == WM_NCDESTROY) {
    LRESULT r = w->Dispatch(msg, wp, lp);
    w->Unbind();
    w->PostNcDestroy();
    return r;
  }
  return w->Dispatch(msg, wp, lp);
}

LRESULT Window::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // WindowProc can trigger nested messages to the same window, so the outer m_cur is saved and
  // restored for Default to use afterwards.
  MSG saved = m_cur;
  m_cur.hwnd = m_hWnd;
  m_cur.message = msg;
  m_cur.wParam = wp;
  m_cur.lParam = lp;
  LRESULT r = WindowProc(msg, wp, lp);
  m_cur = saved;
  return r;
}

bool Window::ReflectToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      child = reinterpret_cast<HWND>(lp);
      break;
    case WM_NOTIFY:
      // For WM_NOTIFY, lp always points to an NMHDR naming the sending control.
      child = reinterpret_cast<NMHDR*>(lp)->hwndFrom;
      break;
    case WM_DRAWITEM:
      // A wParam of zero means a menu item, which has no child window to reflect to.
      if (wp) child = reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hwndItem;
      break;
    case WM_MEASUREITEM:
      if (wp) child = ::GetDlgItem(m_hWnd, static_cast<int>(wp));
      break;
    default:
      break;
  }
  // A message whose source is this window itself is not reflected, so it cannot loop back.
  if (!child || child == m_hWnd) return false;
  Window* w = FromHandle(child);
  if (!w) return false;
  // result starts at zero for every reflected message, so a child returning true without setting
  // it yields 0.
  result = 0;
  return w->OnReflect(msg, wp, lp, result);
}

static POINT PointFromLParam(LPARAM lp) {
  // The casts to short keep coordinates signed; with multiple monitors, x can be negative, and
  // LOWORD 0xFFFF becomes -1.
  return POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
}

LRESULT Window::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  // OnMessage sees every message first, and returning true skips all built-in handling.
  if (OnMessage(msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_COMMAND:
      // A WM_COMMAND with lp zero comes from a menu or accelerator, not a control, so there is no
      // child to reflect to.
      if (lp && ReflectToChild(msg, wp, lp, result)) return result;
      if (OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp))) return 0;
      return Default();
    case WM_NOTIFY:
      if (ReflectToChild(msg, wp, lp, result)) return result;
      result = 0;
      if (OnNotify(reinterpret_cast<NMHDR*>(lp), result)) return result;
      return Default();
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      if (ReflectToChild(msg, wp, lp, result)) return result;
      return Default();
    case WM_HSCROLL:
      if (lp && ReflectToChild(msg, wp, lp, result)) return result;
      OnHScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_VSCROLL:
      if (lp && ReflectToChild(msg, wp, lp, result)) return result;
      OnVScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_CREATE:
      return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lp));
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<HDC>(wp));
    case WM_TIMER:
      OnTimer(wp);
      return 0;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    case WM_MOVE:
      OnMove(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_MOUSEHOVER:
      OnMouseHover(static_cast<UINT>(wp), PointFromLParam(lp));
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(LOWORD(wp), static_cast<short>(HIWORD(wp)), PointFromLParam(lp));
    case WM_SETCURSOR:
      return OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp), HIWORD(lp));
    case WM_SETFOCUS:
      OnSetFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg - WM_CTLCOLORMSGBOX));
    default:
      return Default();
  }
}

// Walks from the message's target window up through its parents, giving each bound object a chance
// to consume the message. The walk stops once stop has been offered the message or the top is
// reached.
BOOL WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (Window* w = Window::FromHandle(h))
      if (w->PreTranslateMessage(msg)) return TRUE;
    // The stop check comes after the call, so stop itself is still offered the message.
    if (h == stop) break;
  }
  return FALSE;
}

}  // namespace ui
