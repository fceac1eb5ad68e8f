// The system's folder and file choosers, for the pages that pick a folder,
// open a file or name a file to write.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// Lets the user choose a folder (owned by `owner`, titled `title`).
// Returns 1 with `path` set, 0 when cancelled, -1 when the chosen item has no
// file-system path.
int BrowseForFolder(HWND owner, const wchar_t* title, std::wstring& path);

// The filter of a file dialog in the form "Describe (*.x)|*.x|All (*.*)|*.*||"
// turned into the system's form (pairs separated by zeros, two zeros at the end).
std::wstring FileDialogFilter(const wchar_t* filter);

// Asks for a file to open (`save` false; it must exist) or to write (`save`
// true; the extension `defaultExt` is added when the name has none, and an
// existing file needs the user's confirmation). `path` holds the proposed
// name on entry and the chosen path on return; false when cancelled or when
// the path does not fit.
bool ChooseFile(HWND owner, bool save, const wchar_t* filter, const wchar_t* defaultExt, std::wstring& path);

}  // namespace ui
