// Helpers and single objects of the control that the pages share: the
// process-wide texts, the install folder, folders, the MD5 digest of a file,
// the button colour scheme, the skin cache and the status-text sender.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "InstallFolder.h"
#include "TextHelpers.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Gdi.h"

namespace Gdiplus {
class Bitmap;
}

// Root folder of the picture archive, address of the connected camera and
// the control's install folder.
extern std::wstring g_strPictureRoot;
extern std::wstring g_strDeviceIP;
extern std::wstring g_strInstallFolder;

bool IsDirectory(const std::wstring& path);
// Creates the folder and its missing parents. A folder that cannot be made
// is reported in a message box ("目录创建失败：" with the path and the system
// error code).
bool CreateDirectoryTree(const std::wstring& path);
// The folder that could not be made and the system's error code.
struct DirectoryFailure {
  std::wstring folder;
  DWORD error = 0;
};
// CreateDirectoryTree without the message box: a folder that cannot be made
// is named in `failure` (left as it is when the path itself is unusable).
bool MakeDirectoryTree(const std::wstring& path, DirectoryFailure* failure);
// "目录创建失败：" with the folder, three blanks and the error code.
std::wstring DirectoryFailureText(const DirectoryFailure& failure);

// MD5 of a file through the system's Cryptdll.dll.
class CFileMd5 {
 public:
  CFileMd5() = default;
  ~CFileMd5() { FreeCryptLibrary(); }
  CFileMd5(const CFileMd5&) = delete;
  CFileMd5& operator=(const CFileMd5&) = delete;

  bool LoadCryptLibrary();
  // Writes the 16-byte digest of the file to `out`.
  bool GetFileDigest(const std::wstring& path, unsigned char* out);
  bool FreeCryptLibrary();

 private:
  struct Md5Context {  // the layout of the system functions' context
    unsigned char state[88];
    unsigned char digest[16];
  };
  static_assert(sizeof(Md5Context) == 104, "MD5 context of Cryptdll.dll is 104 bytes");
  using Md5InitFn = void(WINAPI*)(Md5Context*);
  using Md5UpdateFn = void(WINAPI*)(Md5Context*, const unsigned char*, unsigned int);
  using Md5FinalFn = void(WINAPI*)(Md5Context*);

  HMODULE m_module = nullptr;
  Md5InitFn m_init = nullptr;
  Md5UpdateFn m_update = nullptr;
  Md5FinalFn m_final = nullptr;
};

// The control's colour scheme of a button: background RGB(189,217,248)
// under the cursor, RGB(203,228,255) otherwise and with the focus, black
// text in all three states.
void SetButtonColors(ui::ColorButton& button);

// Loaded skin images by file name, from one folder; never released.
class CSkinCache {
 public:
  static CSkinCache& GetInstance();
  void SetFolder(const std::wstring& folder) { m_folder = folder; }
  const std::wstring& Folder() const { return m_folder; }
  // The cached bitmap of `name`, loaded on first use; a file that cannot be
  // loaded still yields a stored bitmap in its failed state.
  Gdiplus::Bitmap* GetImage(const std::wstring& name);

 private:
  CSkinCache();
  std::unique_ptr<ui::GdiplusSession> m_gdiplus;
  std::wstring m_folder;
  std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> m_images;
};

// The single path by which a page puts a text on the main window's status line.
class CStatusSender {
 public:
  static CStatusSender& GetInstance();
  // The main window registers itself when it is created (null to leave).
  void SetMainWindow(HWND hwnd) { m_mainWnd = hwnd; }
  HWND MainWindow() const { return m_mainWnd; }
  // Sends WM_MAINWND_NOTIFY / MAINWND_STATUS_TEXT with the text, synchronously.
  void SendStatusText(const std::wstring& text);

 private:
  CStatusSender() = default;
  HWND m_mainWnd = nullptr;
};
