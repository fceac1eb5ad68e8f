// Thread message hooks shared by the pages of one module.
//
// A page inside an ActiveX control never sees the container's message loop,
// so a page that takes keyboard input asks for a look at every message that
// the thread takes from its queue (WH_GETMESSAGE); a few pages also watch the
// mouse (WH_MOUSE). One real hook of each kind exists per thread and module
// while at least one registration is installed; it calls the registrations
// in the order they were installed.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

class ThreadHook {
 public:
  // For WH_GETMESSAGE: called with each message removed from the queue;
  // true blanks the message so that it is not dispatched.
  using MessageFilter = std::function<bool(MSG* msg)>;
  // For WH_MOUSE: called with the mouse message and its record; the message
  // always goes on.
  using MouseWatcher = std::function<void(UINT msg, const MOUSEHOOKSTRUCT* info)>;

  ThreadHook() = default;
  ~ThreadHook() { Remove(); }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

  // Installs the registration unless it is installed already; false then.
  bool InstallMessageFilter(MessageFilter filter);
  bool InstallMouseWatcher(MouseWatcher watcher);
  void Remove();
  bool IsInstalled() const { return m_kind != 0; }

  // Number of real hooks of the calling thread held by this module (0..2).
  static int ActiveSystemHooks();

 private:
  int m_kind = 0;
  MessageFilter m_filter;
  MouseWatcher m_watcher;
  friend struct HookTable;
};

}  // namespace ui
