/*
 * Gives the input/output pages one shared look: a grey background with black text for a whole list
 * and for each cell of a row, and a single font sent to a set of dialog controls; ids with no
 * control are skipped.
 */
#include "IoPageLook.h"

namespace {

const COLORREF kRowBk = RGB(210, 210, 210);
const COLORREF kRowText = RGB(0, 0, 0);

}  // namespace

void SetListColours(CReportCtrl& list) {
  list.SendMessage(LVM_SETBKCOLOR, 0, kRowBk);
  list.SendMessage(LVM_SETTEXTBKCOLOR, 0, kRowBk);
  list.SendMessage(LVM_SETTEXTCOLOR, 0, kRowText);
}

void PaintRow(CReportCtrl& list, int row, int columns) {
  for (int c = 0; c < columns; ++c) {
    list.SetItemBkColor(row, c, kRowBk, FALSE);
    list.SetItemTextColor(row, c, kRowText, FALSE);
  }
}

void SetItemsFont(HWND page, std::initializer_list<int> ids, HFONT font) {
  for (int id : ids)
    if (HWND item = ::GetDlgItem(page, id)) ::SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
