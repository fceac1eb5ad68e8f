/*
 * Wraps the folder picker and the open and save file dialogs. BrowseForFolder returns 1 with the
 * chosen path, 0 when cancelled, and -1 when the chosen item has no file system path. ChooseFile
 * uses path to fill the dialog at the start and returns the chosen file in it. The filter uses '|'
 * separators, which FileDialogFilter converts into the list format the dialog expects.
 */
#include "win32ui/ShellDialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

namespace ui {

int BrowseForFolder(HWND owner, const wchar_t* title, std::wstring& path) {
  BROWSEINFOW bi{};
  bi.hwndOwner = owner;
  bi.lpszTitle = title;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&bi);
  if (!item) return 0;
  wchar_t buffer[MAX_PATH] = {};
  BOOL ok = ::SHGetPathFromIDListW(item, buffer);
  ::CoTaskMemFree(item);
  if (!ok) return -1;
  path = buffer;
  return 1;
}

// For example, L"Text|*.txt|All|*.*|" becomes L"Text\0*.txt\0All\0*.*\0\0": trailing bars are
// dropped, the remaining bars become nulls, and the list ends with two nulls.
std::wstring FileDialogFilter(const wchar_t* filter) {
  std::wstring out = filter ? filter : L"";
  while (!out.empty() && out.back() == L'|') out.pop_back();
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

bool ChooseFile(HWND owner, bool save, const wchar_t* filter, const wchar_t* defaultExt, std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  // The zero-filled buffer must also hold a terminator, so paths of MAX_PATH characters or more
  // are refused. If the dialog is cancelled, path is left unchanged.
  if (path.size() >= buffer.size()) return false;
  path.copy(buffer.data(), path.size());
  const std::wstring systemFilter = FileDialogFilter(filter);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = systemFilter.c_str();
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrDefExt = defaultExt;
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
              (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  BOOL ok = save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
  if (!ok) return false;
  path = buffer.data();
  return true;
}

}  // namespace ui
