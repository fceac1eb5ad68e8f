// Basics shared by every part of the user-interface layer: the module whose
// resources a window uses, the colour and font conventions of the pages, and
// small string helpers.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// The module that contains the calling code (the .ocx for the control, the
// .exe for the host). Dialog templates, strings and bitmaps are loaded from it.
HINSTANCE ModuleInstance();
// Full path of that module.
std::wstring ModulePath();

// Page background of every dialog of the product.
constexpr COLORREF kPageBackground = RGB(234, 241, 249);

// The product's font: "微软雅黑", or "宋体" when the first face is not
// installed. `height` is the logical height passed to CreateFontW.
HFONT CreateUiFont(int height, int weight = FW_NORMAL);
// Same choice with separate heights for the preferred face and the fallback.
HFONT CreateUiFont(int height, int fallbackHeight, int weight);
bool FontFaceExists(const wchar_t* face);
extern const wchar_t kUiFontFace[];
extern const wchar_t kUiFallbackFontFace[];

// A string resource of ModuleInstance() (empty when missing).
std::wstring LoadStringResource(UINT id);

// Text of a window (any length).
std::wstring GetWindowTextString(HWND hwnd);

// printf-style formatting into a std::wstring.
std::wstring Format(const wchar_t* fmt, ...);

// A message box owned by `owner` (MessageBoxW with a std::wstring text).
int MessageBoxText(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type);

}  // namespace ui
