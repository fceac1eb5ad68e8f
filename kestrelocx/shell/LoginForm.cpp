/*
 * Gives the login forms their shared look. The chosen stream button gets orange text and the other
 * grey, in all three text states. The background bitmap is copied unscaled to the form's top left.
 */
#include "LoginForm.h"

#include "win32ui/Gdi.h"

void ColorStreamButtons(ui::ColorButton& mainStream, ui::ColorButton& subStream, bool subChosen) {
  const COLORREF chosen = RGB(247, 80, 0), other = RGB(109, 109, 109);
  for (auto c : {ui::ColorButton::FgIn, ui::ColorButton::FgOut, ui::ColorButton::FgFocus}) {
    mainStream.SetColor(c, subChosen ? other : chosen);
    subStream.SetColor(c, subChosen ? chosen : other);
  }
}

void PaintLoginBackground(HWND form, HBITMAP background) {
  ui::PaintDC dc(form);
  if (!background) return;
  BITMAP bm{};
  ::GetObjectW(background, sizeof(bm), &bm);
  // The bitmap must be selected into a memory DC before BitBlt can copy it, at its own width and
  // height as read into bm.
  ui::MemoryDC mem(dc);
  mem.SelectBitmap(background);
  ::BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
}
