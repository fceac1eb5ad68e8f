/*
 * Browses the camera's picture store as a tree, previews and downloads pictures, and shows one
 * full screen. LoadPictureDir plants a root item and the top folders. Each selection reaches
 * OnSelect through OnNotify, which either lists a folder's entries as children or fetches a
 * picture into m_picture and previews it; it also sets m_strPath to the request path of the
 * selected item. The download button acts on m_strPath and m_hSelected: it writes a JPEG, or asks
 * the SDK for a ".tar" of the folder, under a free local name. A double-click on the preview hands
 * a copy of m_picture to CDlgShwoPic, which scales it to its client area.
 */
#include "DlgPicView.h"

#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>

#include <cstring>

#include "PictureNames.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "res/ServerPages.h"

namespace {

constexpr COLORREF kTreeBack = RGB(234, 241, 249);
constexpr COLORREF kTreeText = RGB(127, 0, 0);
// The enumerators are image indexes: OnInitDialog adds the bitmaps in this order, 0 to 3, so
// kFolder names the second image and kPictureSelected the fourth.
enum TreeImage { kFolderOpen, kFolder, kPicture, kPictureSelected };

// The four 16 x 16 images of the tree: a folder closed and open, a picture
// and a selected picture.
HBITMAP TreeImageBitmap(int which) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, 16, 16);
  ::ReleaseDC(nullptr, screen);
  // The bitmap is selected out again before the DC is deleted, so the caller gets a free bitmap
  // that it must delete itself.
  HGDIOBJ old = ::SelectObject(dc, bmp);
  auto fill = [&](int l, int t, int r, int b, COLORREF c) {
    RECT rc{l, t, r, b};
    HBRUSH brush = ::CreateSolidBrush(c);
    ::FillRect(dc, &rc, brush);
    ::DeleteObject(brush);
  };
  // Magenta covers the whole square first; any part the shapes leave magenta becomes transparent
  // once OnInitDialog adds the bitmap with this colour as the mask.
  fill(0, 0, 16, 16, RGB(255, 0, 255));  // the mask colour
  // A folder is a tab over a body, lighter when open; a picture is a frame, blue when selected and
  // grey otherwise, around a light square with a green band.
  if (which == kFolder || which == kFolderOpen) {
    fill(1, 3, 7, 5, RGB(200, 150, 40));
    fill(1, 5, 15, 14, which == kFolderOpen ? RGB(250, 210, 90) : RGB(230, 180, 60));
  } else {
    fill(2, 2, 14, 14, which == kPictureSelected ? RGB(30, 90, 200) : RGB(90, 90, 90));
    fill(3, 3, 13, 13, RGB(160, 210, 250));
    fill(4, 8, 12, 12, RGB(60, 150, 60));
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return bmp;
}

// Converts into a zeroed buffer of `size` bytes and trims at the first zero, so L"/A/b.jpg" with
// size 128 gives the 8 bytes "/A/b.jpg"; a failed conversion gives an empty string.
std::string Ansi(const std::wstring& text, size_t size) {
  std::string out(size, '\0');
  if (!WideToAnsi(&out[0], size, text)) return std::string();
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Any existing entry counts, a folder too, so FreeLocalPath never picks a name that a folder
// already uses.
bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Null data, zero size or a non-positive target size returns null before anything is allocated.
HBITMAP DecodeJpegScaled(const uint8_t* data, size_t size, int cx, int cy) {
  if (!data || size == 0 || cx <= 0 || cy <= 0) return nullptr;
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return nullptr;
  void* p = ::GlobalLock(mem);
  if (!p) {
    ::GlobalFree(mem);
    return nullptr;
  }
  std::memcpy(p, data, size);
  ::GlobalUnlock(mem);
  // The stream is created to free the memory on its last release, so only a failure to create it
  // frees the memory here.
  IStream* stream = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, &stream))) {
    ::GlobalFree(mem);
    return nullptr;
  }
  IPicture* picture = nullptr;
  HBITMAP result = nullptr;
  if (SUCCEEDED(::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                 reinterpret_cast<void**>(&picture))) &&
      picture) {
    OLE_HANDLE handle = 0;
    short type = 0;
    // Only a bitmap picture is accepted; CopyImage makes a new bitmap of cx x cy that the caller
    // owns, and the picture's own handle goes with picture->Release().
    if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(picture->get_Handle(&handle)))
      result = static_cast<HBITMAP>(
          ::CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, cx, cy, 0));
    picture->Release();
  }
  stream->Release();
  return result;
}

// ---------------------------------------------------------------- the browser

CDlgPicView::CDlgPicView() : CConfigPage(IDD_CFG_PICTURES, Hook::None), m_picture(new LPR_PICTURE_DATA()) {}

// The picture buffer is emptied even before the window exists; the tree and the controls are
// touched only once it does.
void CDlgPicView::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  std::memset(m_picture.get(), 0, sizeof(LPR_PICTURE_DATA));
  if (!m_hWnd) return;
  m_hSelected = nullptr;
  m_hRoot = nullptr;
  m_tree.DeleteAllItems();
  SetPath(L"/");
  EnableButtons(false);
  // The preview's bitmap belongs to m_preview.
  ::SendMessageW(GetDlgItem(IDC_PIC_PREVIEW), STM_SETIMAGE, IMAGE_BITMAP, 0);
  // m_preview is emptied only after the static holds no bitmap.
  m_preview.Reset();
}

BOOL CDlgPicView::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_tree.SubclassDlgItem(IDC_PIC_TREE, m_hWnd);
  // Four images with no growth, one for each TreeImage value.
  m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0);
  for (int i = 0; i < 4; ++i) {
    HBITMAP bmp = TreeImageBitmap(i);
    // ImageList_AddMasked copies the bitmap, so the bitmap is deleted right after.
    ImageList_AddMasked(m_images, bmp, RGB(255, 0, 255));
    ::DeleteObject(bmp);
  }
  TreeView_SetImageList(m_tree.m_hWnd, m_images.Get(), TVSIL_NORMAL);
  TreeView_SetBkColor(m_tree.m_hWnd, kTreeBack);
  TreeView_SetTextColor(m_tree.m_hWnd, kTreeText);
  ColorButtons({IDC_PIC_OPEN_FOLDER, IDC_PIC_DOWNLOAD});
  return TRUE;
}

void CDlgPicView::OnDestroy() {
  // The tree drops the image list before the page is torn down, so it keeps no handle to m_images.
  if (m_tree.m_hWnd) TreeView_SetImageList(m_tree.m_hWnd, nullptr, TVSIL_NORMAL);
  CConfigPage::OnDestroy();
}

void CDlgPicView::SetPath(const std::wstring& path) {
  m_strPath = path;
  SetDlgItemText(IDC_PIC_PATH, path);
}

void CDlgPicView::EnableButtons(bool on) {
  EnableItem(IDC_PIC_DOWNLOAD, on);
  EnableItem(IDC_PIC_OPEN_FOLDER, on);
}

namespace {

HTREEITEM InsertTreeItem(HWND tree, const std::wstring& text, HTREEITEM parent, bool folder) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = const_cast<wchar_t*>(text.c_str());
  ins.item.iImage = folder ? kFolder : kPicture;
  ins.item.iSelectedImage = folder ? kFolderOpen : kPictureSelected;
  return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

}  // namespace

void CDlgPicView::LoadPictureDir() {
  m_hSelected = nullptr;
  m_tree.DeleteAllItems();
  // The root item stands for "/" and NamesOf leaves it out, so request paths start at the top
  // folders.
  m_hRoot = InsertTreeItem(m_tree.m_hWnd, kPictureRootLabel, TVI_ROOT, true);
  auto dir = std::make_unique<LPR_PICTURE_DIR>();
  if (JxLPRClient_GetPictureDir(Handle(), "/", dir.get()) == 1) {
    // The count is clamped to the array: a camera that reports more entries yields only the first
    // LPR_PICTURE_DIR_MAX.
    const uint32_t count = dir->count < LPR_PICTURE_DIR_MAX ? dir->count : LPR_PICTURE_DIR_MAX;
    // Only kind 0 entries, which ListFolder also treats as folders, go under the root; pictures at
    // the top level are left out.
    for (uint32_t i = 0; i < count; ++i)
      if (dir->entries[i].kind == 0)
        InsertTreeItem(m_tree.m_hWnd, FieldToWide(dir->entries[i].name, 64), m_hRoot, true);
    m_tree.Expand(m_hRoot);
    SetPath(L"/");
    EnableButtons(false);
  }
  // The folder is built and created even when the listing failed: the picture root, then DownPic,
  // then one folder for each device IP.
  m_strDownloadFolder = g_strPictureRoot + L"\\DownPic\\" + g_strDeviceIP + L"\\";
  CreateDirectoryTree(m_strDownloadFolder);
}

bool CDlgPicView::OnNotify(NMHDR* nm, LRESULT& result) {
  // Only selection changes of the tree are handled; every other notification goes to the base
  // page.
  if (nm->idFrom == IDC_PIC_TREE && nm->code == TVN_SELCHANGEDW) {
    OnSelect(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem);
    result = 0;
    return true;
  }
  return CConfigPage::OnNotify(nm, result);
}

std::vector<std::wstring> CDlgPicView::NamesOf(HTREEITEM item) const {
  std::vector<std::wstring> names;
  // Each step up inserts at the front, so the names run top-down: root > A > b.jpg yields {A,
  // b.jpg}, and the root alone yields an empty list.
  for (HTREEITEM i = item; i && i != m_hRoot; i = m_tree.GetParentItem(i))
    names.insert(names.begin(), m_tree.GetItemText(i));
  return names;
}

void CDlgPicView::OnSelect(HTREEITEM item) {
  if (!item) return;
  m_hSelected = item;
  if (item == m_hRoot) {
    EnableButtons(false);
    SetPath(L"/");
    return;
  }
  // The path text always names the selected item: the download acts on it.
  if (IsPictureItem(m_tree.GetItemText(item)))
    Preview(item);
  else if (!m_tree.GetChildItem(item))
    ListFolder(item);
  else
    SetPath(FolderRequestPath(NamesOf(item)));
  // Every item but the root enables both buttons, a folder too; the download then fetches the
  // whole folder.
  EnableButtons(true);
}

// Reached only for a folder with no children, so a listed folder is asked for once, but a folder
// whose listing came back empty is asked for again on each selection.
void CDlgPicView::ListFolder(HTREEITEM item) {
  const std::wstring path = FolderRequestPath(NamesOf(item));
  // The path is shown before the length check, so the text still names the item when the request
  // is refused.
  SetPath(path);
  if (!FitsRequestField(path)) return;
  const std::string ansi = Ansi(path, 128);
  auto dir = std::make_unique<LPR_PICTURE_DIR>();
  if (JxLPRClient_GetPictureDir(Handle(), ansi.c_str(), dir.get()) != 1) return;
  const uint32_t count = dir->count < LPR_PICTURE_DIR_MAX ? dir->count : LPR_PICTURE_DIR_MAX;
  // Kind 0 entries become folders and the rest pictures, all under item in the camera's order.
  for (uint32_t i = 0; i < count; ++i)
    InsertTreeItem(m_tree.m_hWnd, FieldToWide(dir->entries[i].name, 64), item, dir->entries[i].kind == 0);
  m_tree.Expand(item);
}

void CDlgPicView::Preview(HTREEITEM item) {
  const std::wstring path = PictureRequestPath(NamesOf(item));
  SetPath(path);
  // Emptying the buffer first leaves length 0 after a failed or refused read, which the
  // double-click test then rejects.
  std::memset(m_picture.get(), 0, sizeof(LPR_PICTURE_DATA));
  if (!FitsRequestField(path)) return;
  const std::string ansi = Ansi(path, 128);
  if (JxLPRClient_GetPictureDate(Handle(), ansi.c_str(), m_picture.get()) != 1) return;
  HWND area = GetDlgItem(IDC_PIC_PREVIEW);
  RECT rc{};
  ::GetClientRect(area, &rc);
  // A length larger than the buffer is taken as 0, which DecodeJpegScaled refuses.
  const size_t length = m_picture->length <= LPR_PICTURE_MAX_BYTES ? m_picture->length : 0;
  // The picture is scaled to the preview area's client size: a 320 x 240 area gives a 320 x 240
  // bitmap whatever the picture's own size.
  HBITMAP bmp = DecodeJpegScaled(m_picture->data, length, rc.right, rc.bottom);
  // After a failed decode the earlier preview stays on screen.
  if (!bmp) return;
  m_preview.Reset(bmp);
  HBITMAP old = reinterpret_cast<HBITMAP>(::SendMessageW(area, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)));
  if (old && old != bmp) ::DeleteObject(old);
}

bool CDlgPicView::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_PIC_DOWNLOAD && code == BN_CLICKED) {
    OnDownload();
    return true;
  }
  if (id == IDC_PIC_OPEN_FOLDER && code == BN_CLICKED) {
    OnOpenFolder();
    return true;
  }
  if (id == IDC_PIC_PREVIEW && code == STN_DBLCLK) {
    OnPreviewDoubleClick();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CDlgPicView::OnDownload() {
  // m_strPath decides the case: a picture path downloads that one file, and any other path
  // downloads the selected folder as a tar.
  if (IsPictureItem(m_strPath)) {
    if (DownloadPicture()) {
      EnableItem(IDC_PIC_OPEN_FOLDER, true);
      Box(L"图片下载成功！", L"提示", MB_OK);
      Status(L"图片下载成功!");
    } else {
      Status(L"图片下载失败!");
      Box(L"图片下载失败！", L"提示", MB_OK);
    }
    return;
  }
  const bool ok = DownloadWholeFolder();
  Status(ok ? L"图片目录下载成功!" : L"图片目录下载失败!");
  Box(ok ? L"图片目录下载成功！" : L"图片目录下载失败！", L"提示", MB_OK);
}

bool CDlgPicView::DownloadPicture() {
  // The name comes from the camera: it must stay a plain name inside the
  // download folder, and it never replaces a file already there.
  const std::wstring name = m_hSelected ? m_tree.GetItemText(m_hSelected) : L"";
  if (!IsSafeLocalName(name) || !FitsRequestField(m_strPath)) return false;
  // The picture is fetched again instead of reusing the preview's bytes, so the file holds what
  // the camera sends now.
  std::memset(m_picture.get(), 0, sizeof(LPR_PICTURE_DATA));
  const std::string ansi = Ansi(m_strPath, 128);
  if (JxLPRClient_GetPictureDate(Handle(), ansi.c_str(), m_picture.get()) != 1) return false;
  const DWORD length = m_picture->length <= LPR_PICTURE_MAX_BYTES ? m_picture->length : 0;
  // FreeLocalPath tests names with FileExists; an empty result means it found no free name.
  const std::wstring local = FreeLocalPath(m_strDownloadFolder, name, FileExists);
  if (local.empty()) return false;
  // CREATE_NEW fails rather than overwrite a file that appears between the name check and the
  // creation.
  HANDLE file = ::CreateFileW(local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, m_picture->data, length, &written, nullptr) && written == length;
  ::CloseHandle(file);
  // A failed or short write deletes the partial file, so no truncated picture stays behind.
  if (!ok) {
    ::DeleteFileW(local.c_str());
    return false;
  }
  m_strLastDownload = local;
  return true;
}

bool CDlgPicView::DownloadWholeFolder() {
  const std::wstring name = m_hSelected ? m_tree.GetItemText(m_hSelected) : L"";
  if (!IsSafeLocalName(name) || !FitsRequestField(m_strPath)) return false;
  // The folder arrives as name + ".tar"; the SDK writes the file itself to the ANSI path.
  const std::wstring local = FreeLocalPath(m_strDownloadFolder, name + L".tar", FileExists);
  // A longer path is refused before conversion; a conversion that still overflows the 200-byte
  // buffer comes back empty and is refused on the next line.
  if (local.empty() || local.size() > 198) return false;
  const std::string localAnsi = Ansi(local, 200);
  if (localAnsi.empty()) return false;
  const std::string folder = Ansi(m_strPath, 128);
  if (JxLPRClient_DownloadPicDir(Handle(), folder.c_str(), localAnsi.c_str()) != 1) return false;
  m_strLastDownload = local;
  return true;
}

// Opens the device's download folder in the shell, whatever was downloaded last.
void CDlgPicView::OnOpenFolder() {
  ::ShellExecuteW(nullptr, L"Open", m_strDownloadFolder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CDlgPicView::OnPreviewDoubleClick() {
  // Fewer than 101 bytes, or more than the buffer holds, counts as no picture; a failed preview
  // read leaves 0.
  if (m_picture->length < 101 || m_picture->length > LPR_PICTURE_MAX_BYTES) return;
  // The viewer gets its own copy, so later previews do not change what it shows.
  CDlgShwoPic view(*m_picture);
  view.DoModal(m_hWnd);
}

// ---------------------------------------------------------------- full screen

CDlgShwoPic::CDlgShwoPic(const LPR_PICTURE_DATA& picture)
    : ui::Dialog(IDD_PICTURE_VIEW), m_picture(new LPR_PICTURE_DATA(picture)) {}

BOOL CDlgShwoPic::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ::GetWindowRect(m_hWnd, &m_rcNormal);
  // AdjustWindowRectEx turns the empty rect into the frame widths, such as {-8,-31,8,8}; on a 1920
  // x 1080 desktop the window then goes to (-8,-31) at 1936 x 1119.
  RECT desk{};
  ::GetWindowRect(::GetDesktopWindow(), &desk);
  // The desktop widened by the frame: only the client area shows.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
  ::SetWindowPos(m_hWnd, nullptr, desk.left + frame.left, desk.top + frame.top,
                 (desk.right - desk.left) + (frame.right - frame.left),
                 (desk.bottom - desk.top) + (frame.bottom - frame.top), SWP_NOZORDER);
  m_bFullScreen = true;
  Draw();
  return TRUE;
}

void CDlgShwoPic::Draw() {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  // The image static always fills the client area, even when no picture gets drawn.
  HWND image = GetDlgItem(IDC_PICVIEW_IMAGE);
  ::MoveWindow(image, 0, 0, rc.right, rc.bottom, TRUE);
  // Only pictures of more than 1000 bytes are drawn, a stricter test than the 101 bytes that open
  // the dialog.
  if (m_picture->length <= 1000 || m_picture->length > LPR_PICTURE_MAX_BYTES) return;
  // A bitmap already scaled to this client size is kept, so a repaint does not decode again; only
  // a new size decodes anew.
  if (m_bitmap && m_drawn.cx == rc.right && m_drawn.cy == rc.bottom) return;
  HBITMAP bmp = DecodeJpegScaled(m_picture->data, m_picture->length, rc.right, rc.bottom);
  // After a failed decode the bitmap shown before stays.
  if (!bmp) return;
  m_bitmap.Reset(bmp);
  m_drawn = SIZE{rc.right, rc.bottom};
  HBITMAP old = reinterpret_cast<HBITMAP>(::SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)));
  if (old && old != bmp) ::DeleteObject(old);
}

void CDlgShwoPic::OnPaint() {
  // Draw runs before the base paint, so the static already has its size and bitmap when the paint
  // happens.
  Draw();
  ui::Dialog::OnPaint();
}

bool CDlgShwoPic::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_PICVIEW_IMAGE && code == STN_DBLCLK) {
    // Leaving full screen restores the first rectangle; entering it here uses the plain desktop
    // rectangle, without the frame widening of OnInitDialog, so the caption stays on screen.
    if (m_bFullScreen) {
      ::SetWindowPos(m_hWnd, nullptr, m_rcNormal.left, m_rcNormal.top, m_rcNormal.right - m_rcNormal.left,
                     m_rcNormal.bottom - m_rcNormal.top, SWP_NOZORDER);
    } else {
      RECT desk{};
      ::GetWindowRect(::GetDesktopWindow(), &desk);
      ::SetWindowPos(m_hWnd, nullptr, desk.left, desk.top, desk.right - desk.left, desk.bottom - desk.top, SWP_NOZORDER);
    }
    // The flag flips after the move, and Draw then rescales to the new client size.
    m_bFullScreen = !m_bFullScreen;
    Draw();
    return true;
  }
  return ui::Dialog::OnCommand(id, code, ctl);
}
