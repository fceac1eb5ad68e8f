/*
 * Gives each thread one WH_GETMESSAGE hook and one WH_MOUSE hook, shared by all of that thread's
 * ThreadHook objects. Each object holds at most one registration, a message filter or a mouse
 * watcher, marked by m_kind. The system hook is set on its kind's first registration and removed
 * when the last registration of that kind goes. The first filter that returns true swallows the
 * message.
 */
#include "win32ui/Hooks.h"

#include <algorithm>
#include <vector>

namespace ui {

struct HookTable {
  using MessageFilter = ThreadHook::MessageFilter;
  using MouseWatcher = ThreadHook::MouseWatcher;
  HHOOK msgHook = nullptr;
  HHOOK mouseHook = nullptr;
  std::vector<ThreadHook*> filters;
  std::vector<ThreadHook*> watchers;

  static HookTable& Get() {
    thread_local HookTable table;
    return table;
  }

  static LRESULT CALLBACK GetMessageProc(int code, WPARAM wp, LPARAM lp) {
    HookTable& t = Get();
    // Only messages being removed from the queue are filtered, so a message that is merely peeked
    // is not handled twice.
    if (code >= HC_ACTION && wp == PM_REMOVE) {
      MSG* msg = reinterpret_cast<MSG*>(lp);
      // A copy: a filter may remove itself (or another) while it runs.
      std::vector<ThreadHook*> list = t.filters;
      for (ThreadHook* h : list) {
        // Skips any hook that an earlier callback in this same pass has removed.
        if (std::find(t.filters.begin(), t.filters.end(), h) == t.filters.end()) continue;
        MessageFilter f = h->m_filter;  // the filter may remove its registration
        if (f && f(msg)) {
          // Turning the message into WM_NULL with zero parameters makes its dispatch do nothing,
          // and later filters are not asked.
          msg->message = WM_NULL;
          msg->wParam = 0;
          msg->lParam = 0;
          break;
        }
      }
    }
    return ::CallNextHookEx(t.msgHook, code, wp, lp);
  }

  static LRESULT CALLBACK MouseProc(int code, WPARAM wp, LPARAM lp) {
    HookTable& t = Get();
    if (code >= HC_ACTION) {
      std::vector<ThreadHook*> list = t.watchers;
      for (ThreadHook* h : list) {
        if (std::find(t.watchers.begin(), t.watchers.end(), h) == t.watchers.end()) continue;
        MouseWatcher f = h->m_watcher;
        if (f) f(static_cast<UINT>(wp), reinterpret_cast<const MOUSEHOOKSTRUCT*>(lp));
      }
    }
    return ::CallNextHookEx(t.mouseHook, code, wp, lp);
  }
};

bool ThreadHook::InstallMessageFilter(MessageFilter filter) {
  // Returns false if this object already holds a registration of either kind.
  if (m_kind) return false;
  HookTable& t = HookTable::Get();
  if (!t.msgHook) {
    t.msgHook = ::SetWindowsHookExW(WH_GETMESSAGE, &HookTable::GetMessageProc, nullptr, ::GetCurrentThreadId());
    if (!t.msgHook) return false;
  }
  m_filter = std::move(filter);
  m_kind = WH_GETMESSAGE;
  t.filters.push_back(this);
  return true;
}

bool ThreadHook::InstallMouseWatcher(MouseWatcher watcher) {
  if (m_kind) return false;
  HookTable& t = HookTable::Get();
  if (!t.mouseHook) {
    t.mouseHook = ::SetWindowsHookExW(WH_MOUSE, &HookTable::MouseProc, nullptr, ::GetCurrentThreadId());
    if (!t.mouseHook) return false;
  }
  m_watcher = std::move(watcher);
  m_kind = WH_MOUSE;
  t.watchers.push_back(this);
  return true;
}

void ThreadHook::Remove() {
  if (!m_kind) return;
  HookTable& t = HookTable::Get();
  // The registration is dropped from its own kind's list only; the system hook is released once
  // that list is empty.
  auto& list = m_kind == WH_GETMESSAGE ? t.filters : t.watchers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  HHOOK& hook = m_kind == WH_GETMESSAGE ? t.msgHook : t.mouseHook;
  if (list.empty() && hook) {
    ::UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
  m_kind = 0;
  m_filter = nullptr;
  m_watcher = nullptr;
}

int ThreadHook::ActiveSystemHooks() {
  HookTable& t = HookTable::Get();
  return (t.msgHook ? 1 : 0) + (t.mouseHook ? 1 : 0);
}

}  // namespace ui
