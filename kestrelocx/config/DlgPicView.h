// The picture browser: the pictures on the camera's memory card as a tree
// of folders and pictures, a preview of the selected picture, downloads of
// one picture (a JPEG file) or a whole folder (a ".tar" file) into the
// local download folder, and a full-screen view (CDlgShwoPic).
#pragma once

#include <memory>

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "win32ui/Controls.h"
#include "win32ui/Gdi.h"

// Decodes JPEG bytes and scales the picture to cx x cy; null on any failure.
HBITMAP DecodeJpegScaled(const uint8_t* data, size_t size, int cx, int cy);

class CDlgPicView : public CConfigPage {
 public:
  CDlgPicView();

  // Rebuilds the tree from the camera's top folders (every selection of the tab).
  void LoadPictureDir();
  // Empties the tree, the selection and the preview.
  void ResetForNewConnection() override;

  const std::wstring& DownloadFolder() const { return m_strDownloadFolder; }
  const std::wstring& LastDownload() const { return m_strLastDownload; }
  const LPR_PICTURE_DATA& Picture() const { return *m_picture; }
  HWND Tree() const { return m_tree.m_hWnd; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  void OnDestroy() override;

 private:
  void OnSelect(HTREEITEM item);
  // The item's names from its top folder down to itself (the root's label excluded).
  std::vector<std::wstring> NamesOf(HTREEITEM item) const;
  void ListFolder(HTREEITEM item);
  void Preview(HTREEITEM item);
  void OnDownload();
  bool DownloadPicture();
  bool DownloadWholeFolder();
  void OnOpenFolder();
  void OnPreviewDoubleClick();
  void SetPath(const std::wstring& path);
  void EnableButtons(bool on);

  ui::TreeView m_tree;
  ui::ImageList m_images;
  ui::Bitmap m_preview;
  HTREEITEM m_hRoot = nullptr;
  HTREEITEM m_hSelected = nullptr;
  std::wstring m_strPath = L"/";
  std::wstring m_strDownloadFolder;
  std::wstring m_strLastDownload;
  std::unique_ptr<LPR_PICTURE_DATA> m_picture;
};

// The picture as large as the screen (modal); a double-click switches
// between the whole desktop and the window's first rectangle.
class CDlgShwoPic : public ui::Dialog {
 public:
  explicit CDlgShwoPic(const LPR_PICTURE_DATA& picture);

  bool FullScreen() const { return m_bFullScreen; }
  bool ShowsPicture() const { return static_cast<bool>(m_bitmap); }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnPaint() override;

 private:
  void Draw();

  std::unique_ptr<LPR_PICTURE_DATA> m_picture;
  RECT m_rcNormal{};
  bool m_bFullScreen = false;
  ui::Bitmap m_bitmap;
  SIZE m_drawn{};
};
