/*
 * Gathers small shell services: making a folder path level by level with a message box on failure,
 * the MD5 digest of a file through the MD5Init, MD5Update and MD5Final exports of Cryptdll.dll
 * loaded on first use, one colour scheme for buttons, a cache of GDI+ skin bitmaps, and a sender
 * of status texts to the main window. The cache and the sender are single objects, made on first
 * request and never deleted.
 */
#include "ShellHelpers.h"

#include <cstring>
#include <vector>

#include "Messages.h"
#include "win32ui/Common.h"
#include "win32ui/GdiplusInc.h"

std::wstring g_strPictureRoot;
std::wstring g_strDeviceIP;
std::wstring g_strInstallFolder;

bool IsDirectory(const std::wstring& path) {
  DWORD attr = ::GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the parent first by recursion, then the folder itself. Example: "C:\a\b\" loses its
// trailing backslash and recurses to "C:\a", then "C:", which has at most 3 characters and only
// has to exist. Only a failing CreateDirectoryW fills `failure`, with the deepest folder that
// failed and its error code.
bool MakeDirectoryTree(const std::wstring& input, DirectoryFailure* failure) {
  if (input.size() < 2) return false;
  std::wstring path = input;
  if (path.back() == L'\\') path.pop_back();
  if (path.empty()) return false;
  if (path.size() <= 3) return IsDirectory(path);  // a drive such as "C:"
  if (IsDirectory(path)) return true;
  size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  if (!MakeDirectoryTree(path.substr(0, slash), failure)) return false;
  if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
  DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS && IsDirectory(path)) return true;  // made meanwhile
  if (failure) *failure = DirectoryFailure{path, err};
  return false;
}

std::wstring DirectoryFailureText(const DirectoryFailure& failure) {
  return L"目录创建失败：" + failure.folder + L"   " + std::to_wstring(failure.error);
}

bool CreateDirectoryTree(const std::wstring& input) {
  DirectoryFailure failure;
  if (MakeDirectoryTree(input, &failure)) return true;
  // A path that failed before any CreateDirectoryW call, such as one on a missing drive, leaves
  // the folder empty and shows no box.
  if (!failure.folder.empty()) ::MessageBoxW(nullptr, DirectoryFailureText(failure).c_str(), L"提示", MB_OK);
  return false;
}

// ---------------------------------------------------------------- CFileMd5

bool CFileMd5::LoadCryptLibrary() {
  // The module stays loaded between digests; it is released only by FreeCryptLibrary or when one
  // of the three exports is missing.
  if (m_module) return true;
  m_module = ::LoadLibraryW(L"Cryptdll.dll");
  if (!m_module) return false;
  m_init = reinterpret_cast<Md5InitFn>(reinterpret_cast<void*>(::GetProcAddress(m_module, "MD5Init")));
  m_final = reinterpret_cast<Md5FinalFn>(reinterpret_cast<void*>(::GetProcAddress(m_module, "MD5Final")));
  m_update = reinterpret_cast<Md5UpdateFn>(reinterpret_cast<void*>(::GetProcAddress(m_module, "MD5Update")));
  if (!m_init || !m_final || !m_update) {
    FreeCryptLibrary();
    return false;
  }
  return true;
}

// `out` needs room for 16 bytes. The file is read in 1024-byte blocks until ReadFile returns 0
// bytes; a failed read closes the file and returns false without finishing the digest.
bool CFileMd5::GetFileDigest(const std::wstring& path, unsigned char* out) {
  if (!out || !LoadCryptLibrary()) return false;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Md5Context ctx;
  memset(&ctx, 0, sizeof(ctx));
  m_init(&ctx);
  unsigned char block[1024];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!::ReadFile(file, block, sizeof(block), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    m_update(&ctx, block, got);
  }
  ::CloseHandle(file);
  if (!ok) return false;
  m_final(&ctx);
  memcpy(out, ctx.digest, 16);
  return true;
}

bool CFileMd5::FreeCryptLibrary() {
  m_init = nullptr;
  m_update = nullptr;
  m_final = nullptr;
  if (!m_module) return false;
  BOOL ok = ::FreeLibrary(m_module);
  m_module = nullptr;
  return ok != FALSE;
}

// ---------------------------------------------------------------- buttons

void SetButtonColors(ui::ColorButton& button) {
  button.SetColor(ui::ColorButton::BkIn, RGB(189, 217, 248), false);
  button.SetColor(ui::ColorButton::BkOut, RGB(203, 228, 255), false);
  button.SetColor(ui::ColorButton::BkFocus, RGB(203, 228, 255), false);
  button.SetColor(ui::ColorButton::FgIn, RGB(0, 0, 0), false);
  button.SetColor(ui::ColorButton::FgOut, RGB(0, 0, 0), false);
  button.SetColor(ui::ColorButton::FgFocus, RGB(0, 0, 0), false);
  // After all six colours are set, the button is invalidated once, and only if its window exists.
  if (button.m_hWnd) button.Invalidate();
}

// ---------------------------------------------------------------- CSkinCache

CSkinCache::CSkinCache() : m_gdiplus(new ui::GdiplusSession()) {}

CSkinCache& CSkinCache::GetInstance() {
  static CSkinCache* cache = new CSkinCache();  // lives as long as the process
  return *cache;
}

Gdiplus::Bitmap* CSkinCache::GetImage(const std::wstring& name) {
  auto it = m_images.find(name);
  if (it != m_images.end()) return it->second.get();
  // m_folder is prefixed as it is, so it needs its own trailing separator. The first request for a
  // name loads the file and keeps the bitmap under that name; later requests get the same pointer,
  // which the cache owns.
  std::wstring path = m_folder + name;
  auto* bmp = new Gdiplus::Bitmap(path.c_str());
  m_images[name].reset(bmp);
  return bmp;
}

// ---------------------------------------------------------------- CStatusSender

CStatusSender& CStatusSender::GetInstance() {
  // Like the skin cache, made once and never deleted.
  static CStatusSender* sender = new CStatusSender();
  return *sender;
}

// SendMessageW returns only after the main window has handled the message, so the pointer into
// `text` stays valid while it is read.
void CStatusSender::SendStatusText(const std::wstring& text) {
  // A main window that has been destroyed (the control's windows were
  // closed) takes no more texts.
  if (!m_mainWnd || !::IsWindow(m_mainWnd)) return;
  ::SendMessageW(m_mainWnd, WM_MAINWND_NOTIFY, MAINWND_STATUS_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
}
