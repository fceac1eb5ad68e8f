// Driving the system's own choosers (the open-file dialog and the folder
// browser) that a page opens from a click: a thread timer finds the chooser
// among the thread's windows (a dialog owned by the page's top-level window
// that holds a file-name field or a folder tree), records what it shows and
// answers it as the user would: a path typed into the file-name field or a
// folder selected in the tree, then OK; or Cancel.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui_test_support.h"

namespace uitest {

// The file-name field of the open-file dialog: an edit in the older
// template, a combo box in the newer one.
inline HWND FileNameField(HWND dlg) {
  for (int id : {0x47c /* cmb13 */, 0x480 /* edt1 */}) {
    HWND field = ::GetDlgItem(dlg, id);
    if (field && ::IsWindowVisible(field)) return field;
  }
  return nullptr;
}

// The folder browser's tree (a descendant of the dialog).
inline HWND FolderTree(HWND dlg) {
  HWND found = nullptr;
  ::EnumChildWindows(
      dlg,
      [](HWND child, LPARAM lp) -> BOOL {
        wchar_t cls[32] = {};
        ::GetClassNameW(child, cls, 32);
        if (wcscmp(cls, WC_TREEVIEWW) != 0) return TRUE;
        *reinterpret_cast<HWND*>(lp) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Presses button `id` of `dlg` as a click on it does.
inline void PressButton(HWND dlg, int id) {
  ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// What a chooser answer does with the dialog; false when it could not act
// (the driver then cancels the dialog, and the test sees `failed`).
using ChooserAnswer = std::function<bool(HWND)>;

// Types `path` into the file-name field and presses OK.
inline ChooserAnswer TypeFileName(std::wstring path) {
  return [path = std::move(path)](HWND dlg) {
    HWND field = FileNameField(dlg);
    if (!field) return false;
    ::SetWindowTextW(field, path.c_str());
    PressButton(dlg, IDOK);
    return true;
  };
}

// Selects `folder` in the folder browser's tree and presses OK; false when
// the tree could not select it. The browser walks its tree to the folder,
// and not every folder on the way is listed: under Wine the profile's
// temporary folder is not, so tests choose folders under the drive's root.
inline ChooserAnswer SelectFolder(std::wstring folder) {
  return [folder = std::move(folder)](HWND dlg) {
    HWND tree = FolderTree(dlg);
    if (!tree) return false;
    const std::wstring leaf = folder.substr(folder.find_last_of(L'\\') + 1);
    // The browser may still be filling its tree: asked again for up to
    // three seconds until the selected item carries the folder's name.
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (attempt) Pump(100);
      ::SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
      wchar_t name[MAX_PATH] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = TreeView_GetSelection(tree);
      item.pszText = name;
      item.cchTextMax = MAX_PATH;
      if (item.hItem && TreeView_GetItem(tree, &item) && leaf == name) {
        PressButton(dlg, IDOK);
        return true;
      }
    }
    return false;
  };
}

inline ChooserAnswer CancelChooser() {
  return [](HWND dlg) {
    PressButton(dlg, IDCANCEL);
    return true;
  };
}

// While alive, answers each system chooser that opens owned by `page`'s
// top-level window with `answer`, and records what it showed. A chooser
// still open five seconds after its answer (the answer did not take: an
// error box of the dialog, a path it refused) is closed with its owned
// windows so that the test goes on, and `stuck` is set.
class ChooserDriver {
 public:
  ChooserDriver(HWND page, ChooserAnswer answer) : m_owner(::GetAncestor(page, GA_ROOT)), m_answer(std::move(answer)) {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 40, &Tick);
  }
  ~ChooserDriver() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }
  ChooserDriver(const ChooserDriver&) = delete;
  ChooserDriver& operator=(const ChooserDriver&) = delete;

  struct Seen {
    std::wstring caption;
    std::vector<std::wstring> texts;  // the texts of its controls (a combo box: its current item)
    bool folderBrowser = false;
    bool Shows(const std::wstring& text) const {
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
  };
  std::vector<Seen> seen;
  bool failed = false;  // an answer could not act on its chooser
  bool stuck = false;   // a chooser did not close on its answer, or a dialog
                        // that is no chooser stayed open (closed after 8 s)

 private:
  static bool IsChooser(HWND hwnd) { return FileNameField(hwnd) || FolderTree(hwnd); }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ChooserDriver* self = s_current;
    if (!self || self->m_busy) return;
    self->m_busy = true;
    ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, 0);
    self->m_busy = false;
  }
  static BOOL CALLBACK CloseOwned(HWND hwnd, LPARAM owner) {
    if (::GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner)) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    ChooserDriver* self = s_current;
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd) || ::GetWindow(hwnd, GW_OWNER) != self->m_owner)
      return TRUE;
    if (!IsChooser(hwnd)) {
      // Message boxes are another helper's; a dialog nobody answers would
      // hold the test for ever.
      auto other = std::find_if(self->m_others.begin(), self->m_others.end(),
                                [&](const std::pair<HWND, DWORD>& o) { return o.first == hwnd; });
      if (other == self->m_others.end()) {
        self->m_others.emplace_back(hwnd, ::GetTickCount());
      } else if (::GetTickCount() - other->second > 8000) {
        self->stuck = true;
        ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
      }
      return TRUE;
    }
    for (const auto& done : self->m_done) {
      if (done.first != hwnd) continue;
      if (::GetTickCount() - done.second > 5000) {
        self->stuck = true;
        ::EnumThreadWindows(::GetCurrentThreadId(), &CloseOwned, reinterpret_cast<LPARAM>(hwnd));
        PressButton(hwnd, IDCANCEL);
      }
      return TRUE;
    }
    self->m_done.emplace_back(hwnd, ::GetTickCount());
    Seen s;
    wchar_t text[512] = {};
    ::GetWindowTextW(hwnd, text, 512);
    s.caption = text;
    s.folderBrowser = FolderTree(hwnd) != nullptr;
    ::EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM lp) -> BOOL {
          wchar_t t[512] = {};
          ::GetWindowTextW(child, t, 512);
          if (t[0]) reinterpret_cast<Seen*>(lp)->texts.push_back(t);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    self->seen.push_back(std::move(s));
    if (!self->m_answer(hwnd)) {
      self->failed = true;
      PressButton(hwnd, IDCANCEL);
    }
    return TRUE;
  }

  HWND m_owner;
  ChooserAnswer m_answer;
  UINT_PTR m_timer = 0;
  bool m_busy = false;
  std::vector<std::pair<HWND, DWORD>> m_done, m_others;
  static inline ChooserDriver* s_current = nullptr;
};

}  // namespace uitest
