// The picture browser's rules that need no window: the camera paths of a
// tree item, whether an item is a picture, and the local file a download
// writes (a name the camera gave never leaves the download folder and an
// existing file is never replaced).
#pragma once

#include <functional>
#include <string>
#include <vector>

// The root item's label; it is no part of any camera path.
extern const wchar_t kPictureRootLabel[];

// A tree item is a picture when its text holds ".jpg" after its first character.
bool IsPictureItem(const std::wstring& text);

// The camera path of a folder listing, from the names of the item's
// folders below the root down to the item itself: a top folder "A" is
// listed as "A", a folder below it as "A/B/", deeper ones likewise with
// every level ("A/B/C/"). Empty for an empty list.
std::wstring FolderRequestPath(const std::vector<std::wstring>& names);
// The camera path of a picture: its folders and its name joined by "/" ("A/B/P").
std::wstring PictureRequestPath(const std::vector<std::wstring>& names);
// The path fits the camera's 128-byte request field in ANSI with its terminator.
bool FitsRequestField(const std::wstring& path);

// A camera-given name may become a local file name: not empty, no
// separator ("/", "\\"), no drive or stream (":"), none of the characters
// Windows refuses in names, no control character, not "." or "..", no
// trailing dot or blank, and not a reserved device name (CON, PRN, AUX,
// NUL, COM1..9, LPT1..9, with or without an extension).
bool IsSafeLocalName(const std::wstring& name);

// The local file for `name` in `folder` (which ends in "\\"): the name
// itself when no file of that name exists, else the first free
// "stem(1).ext", "stem(2).ext" ... (up to 999); empty when none is free.
std::wstring FreeLocalPath(const std::wstring& folder, const std::wstring& name,
                           const std::function<bool(const std::wstring&)>& exists);
