// Typed helpers over the standard and common controls. Each is a window
// object: bind it to a template control with DataExchange::Control (or
// SubclassDlgItem) and call the helpers instead of sending messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>

#include "win32ui/Window.h"

namespace ui {

class Static : public Window {
 public:
  // STM_SETICON returns the icon the control showed before; the caller still owns both handles.
  HICON SetIcon(HICON icon) const { return (HICON)SendMessage(STM_SETICON, (WPARAM)icon); }
  HBITMAP SetBitmap(HBITMAP bmp) const { return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp); }
};

class Edit : public Window {
 public:
  void SetLimitText(UINT max) const { SendMessage(EM_SETLIMITTEXT, max); }
  void SetSel(int start, int end) const { SendMessage(EM_SETSEL, start, end); }
  // With `undo` FALSE the replacement cannot be undone from the edit's undo buffer.
  void ReplaceSel(const wchar_t* text, BOOL undo = FALSE) const { SendMessage(EM_REPLACESEL, undo, (LPARAM)text); }
  void SetReadOnly(BOOL ro = TRUE) const { SendMessage(EM_SETREADONLY, ro); }
  int GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT); }
  // The line count goes in lParam and the horizontal amount in wParam is 0; a positive count
  // scrolls down, a negative one up.
  void LineScroll(int lines) const { SendMessage(EM_LINESCROLL, 0, lines); }
  void SetPasswordChar(wchar_t ch) const { SendMessage(EM_SETPASSWORDCHAR, ch); }
  // Appends text at the end and scrolls to it.
  void AppendText(const std::wstring& text) const {
    // Selecting the empty range at the text length puts the caret at the end, so ReplaceSel
    // inserts there and scrolls the caret into view; for example "ab" gives SetSel(2, 2), and
    // appending "c" yields "abc".
    int n = ::GetWindowTextLengthW(m_hWnd);
    SetSel(n, n);
    ReplaceSel(text.c_str());
  }
};

// Keeps control characters (ui::IsControlCodePoint) out of a password edit:
// a typed one (Ctrl+Backspace types U+007F) goes no further, and one that
// anything else put in (a paste, the edit's menu of Unicode control
// characters, a text set from outside) is removed at once, the caret kept
// in place. Every dialog applies it to the password edits (ES_PASSWORD) of
// its template when it is created.
void GuardPasswordEdit(HWND edit);

class Button : public Window {
 public:
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (0, 1, 2); SetCheck takes the same values.
  int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
  void SetCheck(int check) const { SendMessage(BM_SETCHECK, (WPARAM)check); }
  // BM_SETIMAGE returns the previous image of that type, which stays the caller's to free.
  HICON SetIcon(HICON icon) const { return (HICON)SendMessage(BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon); }
  HBITMAP SetBitmap(HBITMAP bmp) const { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp); }
};

class ComboBox : public Window {
 public:
  // Returns the new item's index, or a negative CB_ERR or CB_ERRSPACE; a sorted combo box places
  // the string in order, so the index need not be the last.
  int AddString(const wchar_t* s) const { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)s); }
  int InsertString(int index, const wchar_t* s) const { return (int)SendMessage(CB_INSERTSTRING, index, (LPARAM)s); }
  int DeleteString(int index) const { return (int)SendMessage(CB_DELETESTRING, index); }
  void ResetContent() const { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
  int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
  int SetCurSel(int index) const { return (int)SendMessage(CB_SETCURSEL, index); }
  std::wstring GetLBText(int index) const;
  // A `start` of -1 searches from the first item; the search wraps past the end, and CB_ERR means
  // no exact, case-insensitive match.
  int FindStringExact(int start, const wchar_t* s) const {
    return (int)SendMessage(CB_FINDSTRINGEXACT, start, (LPARAM)s);
  }
  // Unlike FindStringExact, this matches a prefix and also selects the item found, putting its
  // text in the edit field.
  int SelectString(int start, const wchar_t* s) const { return (int)SendMessage(CB_SELECTSTRING, start, (LPARAM)s); }
  LRESULT GetItemData(int index) const { return SendMessage(CB_GETITEMDATA, index); }
  int SetItemData(int index, LPARAM data) const { return (int)SendMessage(CB_SETITEMDATA, index, data); }
  void LimitText(int max) const { SendMessage(CB_LIMITTEXT, max); }
};

class ListView : public Window {
 public:
  int InsertColumn(int col, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1) const;
  BOOL DeleteColumn(int col) const { return (BOOL)SendMessage(LVM_DELETECOLUMN, col); }
  HWND GetHeader() const { return (HWND)SendMessage(LVM_GETHEADER); }
  int GetColumnCount() const;
  BOOL GetColumn(int col, LVCOLUMNW* c) const { return (BOOL)SendMessage(LVM_GETCOLUMNW, col, (LPARAM)c); }
  int GetColumnWidth(int col) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, col); }
  BOOL SetColumnWidth(int col, int cx) const { return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, col, MAKELPARAM(cx, 0)); }
  int InsertItem(int row, const wchar_t* text) const;
  int InsertItem(const LVITEMW& item) const { return (int)SendMessage(LVM_INSERTITEMW, 0, (LPARAM)&item); }
  BOOL DeleteItem(int row) const { return (BOOL)SendMessage(LVM_DELETEITEM, row); }
  BOOL DeleteAllItems() const { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
  int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
  BOOL SetItemText(int row, int col, const wchar_t* text) const;
  std::wstring GetItemText(int row, int col) const;
  BOOL GetItem(LVITEMW* item) const { return (BOOL)SendMessage(LVM_GETITEMW, 0, (LPARAM)item); }
  BOOL SetItem(const LVITEMW* item) const { return (BOOL)SendMessage(LVM_SETITEMW, 0, (LPARAM)item); }
  BOOL SetItemData(int row, LPARAM data) const;
  LPARAM GetItemData(int row) const;
  UINT GetItemState(int row, UINT mask) const { return (UINT)SendMessage(LVM_GETITEMSTATE, row, mask); }
  BOOL SetItemState(int row, UINT state, UINT mask) const;
  int GetNextItem(int start, UINT flags) const { return (int)SendMessage(LVM_GETNEXTITEM, start, flags); }
  int GetSelectionMark() const { return (int)SendMessage(LVM_GETSELECTIONMARK); }
  int GetSelectedCount() const { return (int)SendMessage(LVM_GETSELECTEDCOUNT); }
  BOOL EnsureVisible(int row, BOOL partialOk = FALSE) const {
    return (BOOL)SendMessage(LVM_ENSUREVISIBLE, row, partialOk);
  }
  // The state image index sits in bits 12 to 15: index 2 gives 2 - 1 = 1 (checked, TRUE) and index
  // 1 gives 0 (unchecked, FALSE).
  BOOL GetCheck(int row) const { return ((GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1) > 0; }
  BOOL SetCheck(int row, BOOL check = TRUE) const {
    // Index 2 is the checked image and 1 the unchecked; the mask limits the change to the state
    // image bits, so selection and focus are left as they were.
    return SetItemState(row, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  DWORD GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE); }
  // A zero wParam mask replaces every extended style with `ex`, so adding one style means OR-ing
  // it into GetExtendedStyle() first; the previous styles are returned.
  DWORD SetExtendedStyle(DWORD ex) const { return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex); }
  BOOL GetSubItemRect(int row, int col, int area, RECT* rc) const;
  // Fills iItem and iSubItem of `info` from its pt (client coordinates) and returns the item
  // index, or -1 when the point hits no item.
  int SubItemHitTest(LVHITTESTINFO* info) const { return (int)SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)info); }
  int GetTopIndex() const { return (int)SendMessage(LVM_GETTOPINDEX); }
  int GetCountPerPage() const { return (int)SendMessage(LVM_GETCOUNTPERPAGE); }
  HIMAGELIST SetImageList(HIMAGELIST il, int type) const {
    return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, type, (LPARAM)il);
  }
  // Call with FALSE before a batch of inserts or deletes and TRUE after it; turning redraw back on
  // does not by itself repaint what changed meanwhile.
  void SetRedraw(BOOL on) const { SendMessage(WM_SETREDRAW, on); }
};

class TabCtrl : public Window {
 public:
  int InsertItem(int index, const wchar_t* text) const;
  // -1 when no tab is selected.
  int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
  int SetCurSel(int index) const { return (int)SendMessage(TCM_SETCURSEL, index); }
  int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
  BOOL DeleteAllItems() const { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
  // Client rectangle reduced to the display area of the pages.
  RECT GetDisplayRect() const;
};

// Shows a dotted address text ("a.b.c.d", each 0..255) in an IP address
// control; any other text empties its fields. (The control does not take
// its address as window text everywhere.)
void SetAddressText(HWND field, const std::wstring& text);

class IPAddress : public Window {
 public:
  void SetAddress(DWORD hostOrder) const { SendMessage(IPM_SETADDRESS, 0, (LPARAM)hostOrder); }
  // MAKEIPADDRESS packs the fields in that same order, so `a` ends up in the high byte.
  void SetAddress(BYTE a, BYTE b, BYTE c, BYTE d) const { SetAddress(MAKEIPADDRESS(a, b, c, d)); }
  // Number of non-blank fields; the address in host order.
  int GetAddress(DWORD& hostOrder) const { return (int)SendMessage(IPM_GETADDRESS, 0, (LPARAM)&hostOrder); }
  int GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const;
  // Blanks all four fields, after which IsBlank returns TRUE.
  void ClearAddress() const { SendMessage(IPM_CLEARADDRESS); }
  BOOL IsBlank() const { return (BOOL)SendMessage(IPM_ISBLANK); }
  void SetFieldFocus(int field) const { SendMessage(IPM_SETFOCUS, field); }
};

class TrackBar : public Window {
 public:
  // MAKELPARAM packs `lo` and `hi` into 16 bits each, so both must fit in a 16-bit word; with
  // `redraw` FALSE the new range shows at the next repaint.
  void SetRange(int lo, int hi, BOOL redraw = FALSE) const { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(lo, hi)); }
  int GetRangeMin() const { return (int)SendMessage(TBM_GETRANGEMIN); }
  int GetRangeMax() const { return (int)SendMessage(TBM_GETRANGEMAX); }
  int GetPos() const { return (int)SendMessage(TBM_GETPOS); }
  // The TRUE wParam redraws the slider at its new position.
  void SetPos(int pos) const { SendMessage(TBM_SETPOS, TRUE, pos); }
  void SetTicFreq(int f) const { SendMessage(TBM_SETTICFREQ, f); }
  // The page size is the step of Page Up/Down and of clicks in the channel; the line size below is
  // the step of the arrow keys.
  void SetPageSize(int n) const { SendMessage(TBM_SETPAGESIZE, 0, n); }
  void SetLineSize(int n) const { SendMessage(TBM_SETLINESIZE, 0, n); }
  RECT GetThumbRect() const {
    RECT rc{};
    // The rectangle comes back in the trackbar's client coordinates; it stays empty if the message
    // fails.
    SendMessage(TBM_GETTHUMBRECT, 0, (LPARAM)&rc);
    return rc;
  }
};

class Progress : public Window {
 public:
  // Unlike PBM_SETRANGE, which packs both limits into 16-bit words, this takes full 32-bit limits.
  void SetRange32(int lo, int hi) const { SendMessage(PBM_SETRANGE32, lo, hi); }
  int GetPos() const { return (int)SendMessage(PBM_GETPOS); }
  // Returns the previous position.
  int SetPos(int pos) const { return (int)SendMessage(PBM_SETPOS, pos); }
  COLORREF SetBarColor(COLORREF c) const { return (COLORREF)SendMessage(PBM_SETBARCOLOR, 0, c); }
  COLORREF SetBkColor(COLORREF c) const { return (COLORREF)SendMessage(PBM_SETBKCOLOR, 0, c); }
};

class ToolTip : public Window {
 public:
  // A tooltip window owned by `owner`.
  bool Create(HWND owner, DWORD style = TTS_ALWAYSTIP);
  // Adds `tool` (a window, identified by its handle) with `text`.
  bool AddTool(HWND tool, const wchar_t* text) const;
  void UpdateTipText(HWND tool, const wchar_t* text) const;
  // The delay in milliseconds is packed into the low word, so it must fit in 16 bits.
  void SetDelayTime(UINT which, int ms) const { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(ms, 0)); }
  // TTDT_AUTOMATIC sets the initial delay to `ms` and derives the reshow and pop-up delays from
  // it.
  void SetDelayTime(int ms) const { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(ms, 0)); }
  // Lets the tooltip see mouse messages of its tools that the message loop passes through here
  // before dispatching them.
  void RelayEvent(MSG* msg) const { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)msg); }
  void Activate(BOOL on) const { SendMessage(TTM_ACTIVATE, on); }
  // Setting a width makes the tooltip wrap its text at `cx` pixels and honour line breaks; -1
  // removes the limit.
  void SetMaxTipWidth(int cx) const { SendMessage(TTM_SETMAXTIPWIDTH, 0, cx); }
  int GetToolCount() const { return (int)SendMessage(TTM_GETTOOLCOUNT); }
  std::wstring GetToolText(HWND tool) const;
};

// An owned image list.
class ImageList {
 public:
  // Move-only: the handle is destroyed with this object, so any control it was set into has to
  // stop using it first.
  ImageList() = default;
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;
  ImageList(ImageList&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  ~ImageList() { Destroy(); }
  // Any list held before is destroyed first; `grow` is how many images the list adds room for each
  // time it fills up.
  bool Create(int cx, int cy, UINT flags = ILC_COLOR32 | ILC_MASK, int initial = 0, int grow = 4) {
    Destroy();
    m_h = ImageList_Create(cx, cy, flags, initial, grow);
    return m_h != nullptr;
  }
  int Add(HBITMAP bmp, HBITMAP mask = nullptr) const { return ImageList_Add(m_h, bmp, mask); }
  // The image list copies the icon, so the caller still owns and frees `icon`.
  int Add(HICON icon) const { return ImageList_AddIcon(m_h, icon); }
  int GetImageCount() const { return ImageList_GetImageCount(m_h); }
  void Destroy() {
    if (m_h) ImageList_Destroy(std::exchange(m_h, nullptr));
  }
  HIMAGELIST Get() const { return m_h; }
  // The implicit conversion lets the object be passed straight to SetImageList or ImageList_
  // calls.
  operator HIMAGELIST() const { return m_h; }

 private:
  HIMAGELIST m_h = nullptr;
};

class DateTimePicker : public Window {
 public:
  // False when the result is not GDT_VALID, as with GDT_NONE when a DTS_SHOWNONE picker has its
  // check box cleared.
  bool GetTime(SYSTEMTIME& st) const { return SendMessage(DTM_GETSYSTEMTIME, 0, (LPARAM)&st) == GDT_VALID; }
  // GDT_VALID sets the time and, for a DTS_SHOWNONE picker, also ticks its check box.
  BOOL SetTime(const SYSTEMTIME& st) const { return (BOOL)SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st); }
  BOOL SetFormat(const wchar_t* fmt) const { return (BOOL)SendMessage(DTM_SETFORMATW, 0, (LPARAM)fmt); }
  BOOL SetRange(const SYSTEMTIME* lo, const SYSTEMTIME* hi) const;
};

class TreeView : public Window {
 public:
  HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST,
                       LPARAM data = 0) const;
  BOOL DeleteItem(HTREEITEM item) const { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)item); }
  // Deleting TVI_ROOT removes every item of the tree.
  BOOL DeleteAllItems() const { return DeleteItem(TVI_ROOT); }
  // TVGN_CARET gives the selected item, or null when nothing is selected.
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  // The relation code goes in wParam and the item in lParam; for TVGN_ROOT and TVGN_CARET the item
  // is ignored, which is why the helpers above pass null.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, code, (LPARAM)item);
  }
  BOOL SelectItem(HTREEITEM item) const { return (BOOL)SendMessage(TVM_SELECTITEM, TVGN_CARET, (LPARAM)item); }
  // `code` may also be TVE_COLLAPSE or TVE_TOGGLE; FALSE means no change was made.
  BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) const {
    return (BOOL)SendMessage(TVM_EXPAND, code, (LPARAM)item);
  }
  std::wstring GetItemText(HTREEITEM item) const;
  LPARAM GetItemData(HTREEITEM item) const;
  // Counts every item at every level, expanded or not.
  UINT GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT); }
};

}  // namespace ui
