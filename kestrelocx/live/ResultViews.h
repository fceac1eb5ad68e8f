// The live page's result pictures: the scene view (control 1001, a double
// click opens the preview), the plate view (control 1002) and the preview
// dialog. Each view keeps its own copy of the picture as padded 24-bit rows
// under a lock: pictures may be stored from any thread, painting happens on
// the user-interface thread.
#pragma once

#include <windows.h>

#include <mutex>

#include "live/LiveRules.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"
#include "win32ui/Window.h"

// Paints a padded 24-bit top-down picture stretched into `rc` of `dc`
// (HALFTONE when shrinking, else COLORONCOLOR). `roundWidth`: the width is
// (right - left + 1) rounded down to a multiple of 4, else right - left.
void PaintPicture(HDC dc, const RECT& rc, const PictureBuffer& pic, bool roundWidth);

class RstSmPicShow : public ui::Window {
 public:
  RstSmPicShow() = default;
  ~RstSmPicShow() override;
  // Stores a copy of the picture (any thread) and invalidates the window.
  // False when the picture could not be stored.
  bool SetImage(const uint8_t* pixels, int width, int height, int stride);
  bool IsValid() const;
  // A copy of the stored picture (empty without one).
  PictureBuffer Copy() const;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnDestroy() override;

  mutable std::mutex m_lock;
  PictureBuffer m_picture;
  bool m_bValid = false;
  HDC m_hDC = nullptr;  // the window's own device context, kept from the first paint
};

class RstBmPicShow : public RstSmPicShow {
 protected:
  void OnLButtonDblClk(UINT flags, POINT pt) override;
};

// The preview of a scene picture: resizable, dragged by its body, maximised
// by a double click.
class CDlgShowPic : public ui::Dialog {
 public:
  explicit CDlgShowPic(PictureBuffer picture);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(HDC dc) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  PictureBuffer m_picture;
  ui::Brush m_brush;
};
