/*
 * Thin wrappers that send common-control messages for combo boxes, list views, tabs, IP address
 * fields, tooltips, date pickers and tree views, growing buffers where a text length is unknown.
 * SetAddressText fills an IP address field from dotted text and clears it on malformed input.
 * GuardPasswordEdit subclasses an edit so it refuses typed control characters and strips any that
 * arrive otherwise, after each outside message that may change the text; a window property marks
 * guarded edits, and the guard state is freed on WM_NCDESTROY. Tooltips key each tool by its
 * window handle together with its parent.
 */
#include "win32ui/Controls.h"

#include <vector>

#include "win32ui/Common.h"
#include "win32ui/TextRules.h"

namespace ui {

std::wstring ComboBox::GetLBText(int index) const {
  // The length excludes the terminator, hence the extra slot; CB_ERR or an empty item gives an
  // empty string.
  LRESULT n = SendMessage(CB_GETLBTEXTLEN, index);
  if (n == CB_ERR || n <= 0) return std::wstring();
  std::vector<wchar_t> buf(static_cast<size_t>(n) + 1);
  LRESULT got = SendMessage(CB_GETLBTEXT, index, (LPARAM)buf.data());
  return got == CB_ERR ? std::wstring() : std::wstring(buf.data(), static_cast<size_t>(got));
}

int ListView::InsertColumn(int col, const wchar_t* heading, int format, int width) const {
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
  c.fmt = format;
  c.pszText = const_cast<wchar_t*>(heading);
  c.iSubItem = col;
  // A negative width leaves the column width to the control.
  if (width >= 0) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  return (int)SendMessage(LVM_INSERTCOLUMNW, col, (LPARAM)&c);
}

int ListView::GetColumnCount() const {
  HWND header = GetHeader();
  return header ? (int)::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
}

int ListView::InsertItem(int row, const wchar_t* text) const {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = row;
  it.pszText = const_cast<wchar_t*>(text);
  return InsertItem(it);
}

BOOL ListView::SetItemText(int row, int col, const wchar_t* text) const {
  LVITEMW it{};
  it.iSubItem = col;
  it.pszText = const_cast<wchar_t*>(text);
  // The row travels as wParam, so only the subitem and text are filled in.
  return (BOOL)SendMessage(LVM_SETITEMTEXTW, row, (LPARAM)&it);
}

std::wstring ListView::GetItemText(int row, int col) const {
  std::vector<wchar_t> buf(256);
  for (;;) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = buf.data();
    it.cchTextMax = static_cast<int>(buf.size());
    int n = (int)SendMessage(LVM_GETITEMTEXTW, row, (LPARAM)&it);
    // A result that fills all but the terminator slot may be cut short, so the buffer grows
    // fourfold, 256, 1024, 4096, 16384, 65536, and at 65536 the text is returned as read.
    if (n < static_cast<int>(buf.size()) - 1 || buf.size() >= 65536) return std::wstring(buf.data(), n > 0 ? n : 0);
    buf.resize(buf.size() * 4);
  }
}

BOOL ListView::SetItemData(int row, LPARAM data) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = row;
  it.lParam = data;
  return SetItem(&it);
}

LPARAM ListView::GetItemData(int row) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = row;
  // A row that does not exist gives 0, the same as item data of 0.
  return GetItem(&it) ? it.lParam : 0;
}

BOOL ListView::SetItemState(int row, UINT state, UINT mask) const {
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  // Only the bits in mask change; a row of -1 applies the state to every item.
  return (BOOL)SendMessage(LVM_SETITEMSTATE, row, (LPARAM)&it);
}

BOOL ListView::GetSubItemRect(int row, int col, int area, RECT* rc) const {
  // On input LVM_GETSUBITEMRECT reads the subitem index from top and the area code from left; on
  // return rc holds the rectangle.
  rc->top = col;
  rc->left = area;
  return (BOOL)SendMessage(LVM_GETSUBITEMRECT, row, (LPARAM)rc);
}

int TabCtrl::InsertItem(int index, const wchar_t* text) const {
  TCITEMW it{};
  it.mask = TCIF_TEXT;
  it.pszText = const_cast<wchar_t*>(text);
  return (int)SendMessage(TCM_INSERTITEMW, index, (LPARAM)&it);
}

RECT TabCtrl::GetDisplayRect() const {
  RECT rc = GetClientRect();
  // FALSE turns the window rectangle into the display area inside the tab frame.
  SendMessage(TCM_ADJUSTRECT, FALSE, (LPARAM)&rc);
  return rc;
}

int IPAddress::GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const {
  DWORD addr = 0;
  int n = GetAddress(addr);
  // FIRST_IPADDRESS is the highest byte of addr.
  a = FIRST_IPADDRESS(addr);
  b = SECOND_IPADDRESS(addr);
  c = THIRD_IPADDRESS(addr);
  d = FOURTH_IPADDRESS(addr);
  return n;
}

namespace {

// The four numbers of a dotted address text: exactly four fields of one to
// three digits, each 0..255.
bool ParseDottedAddress(const std::wstring& text, BYTE out[4]) {
  size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (pos >= text.size() || text[pos] != L'.') return false;
      ++pos;
    }
    int value = 0, digits = 0;
    // Reading stops after a fourth digit, so a long run fails the digits check instead of
    // overflowing value.
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9' && digits < 4) {
      value = value * 10 + (text[pos] - L'0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    out[field] = static_cast<BYTE>(value);
  }
  return pos == text.size();
}

}  // namespace

void SetAddressText(HWND field, const std::wstring& text) {
  BYTE b[4];
  // Malformed text clears the field rather than leaving the old address shown.
  if (ParseDottedAddress(text, b))
    ::SendMessageW(field, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(b[0], b[1], b[2], b[3])));
  else
    ::SendMessageW(field, IPM_CLEARADDRESS, 0, 0);
}

namespace {

constexpr UINT_PTR kPasswordGuardId = 0x5057;
// Marks a guarded edit.
const wchar_t kPasswordGuardProp[] = L"ui.PasswordGuard";

struct PasswordGuard {
  int depth = 0;  // messages of the edit being handled
};

// Characters the edit acts on when they come as WM_CHAR, without putting
// them in: Ctrl+A, Ctrl+C, Backspace, Tab, Enter, Ctrl+V, Ctrl+X, Ctrl+Z, Esc.
bool IsEditCommandChar(WPARAM c) {
  return c == 0x01 || c == 0x03 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x16 || c == 0x18 ||
         c == 0x1A || c == 0x1B;
}

// Messages that only read or draw: after them the text is as before.
bool LeavesTextAlone(UINT msg) {
  switch (msg) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_TIMER:
    case WM_GETDLGCODE:
    case WM_GETFONT:
    case EM_GETSEL:
    case EM_GETPASSWORDCHAR:
    case WM_DESTROY:
    case WM_NCDESTROY:
      return true;
    default:
      return false;
  }
}

void RemoveControlCharactersFrom(HWND edit) {
  std::wstring text = GetWindowTextString(edit);
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  size_t s = start, e = end;
  // When RemoveControlCharacters returns false the edit is left untouched; otherwise the text is
  // replaced and the selection set from s and e as it leaves them.
  if (!RemoveControlCharacters(text, &s, &e)) return;
  ::SetWindowTextW(edit, text.c_str());
  ::SendMessageW(edit, EM_SETSEL, s, e);
}

LRESULT CALLBACK PasswordGuardProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
  auto* guard = reinterpret_cast<PasswordGuard*>(ref);
  // The subclass, property and guard are all removed here, before the message is passed on.
  if (msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(edit, PasswordGuardProc, id);
    ::RemovePropW(edit, kPasswordGuardProp);
    delete guard;
    return ::DefSubclassProc(edit, msg, wp, lp);
  }
  // Typed control characters are dropped, except the ones the edit treats as commands, so
  // Backspace and the clipboard keys still work.
  if ((msg == WM_CHAR || msg == WM_IME_CHAR) && IsControlCodePoint(static_cast<char32_t>(wp)) &&
      !IsEditCommandChar(wp))
    return 0;
  ++guard->depth;
  const LRESULT result = ::DefSubclassProc(edit, msg, wp, lp);
  --guard->depth;
  // Only after a message from outside: the edit's own messages come while
  // it changes its text.
  if (guard->depth == 0 && !LeavesTextAlone(msg)) {
    // Raised again so the WM_SETTEXT and EM_SETSEL sent while stripping pass straight through
    // instead of starting another strip.
    ++guard->depth;
    RemoveControlCharactersFrom(edit);
    --guard->depth;
  }
  return result;
}

}  // namespace

void GuardPasswordEdit(HWND edit) {
  // The property makes a second call on the same edit do nothing.
  if (!edit || ::GetPropW(edit, kPasswordGuardProp)) return;
  auto* guard = new PasswordGuard;
  if (!::SetWindowSubclass(edit, PasswordGuardProc, kPasswordGuardId, reinterpret_cast<DWORD_PTR>(guard))) {
    delete guard;
    return;
  }
  ::SetPropW(edit, kPasswordGuardProp, guard);
  // Strips whatever the edit already holds when it is guarded.
  RemoveControlCharactersFrom(edit);
}

bool ToolTip::Create(HWND owner, DWORD style) {
  if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style,
                RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}, owner, 0))
    return false;
  return true;
}

bool ToolTip::AddTool(HWND tool, const wchar_t* text) const {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  // With TTF_IDISHWND, hwnd and uId together name the tool; UpdateTipText and GetToolText pick
  // hwnd the same way, the parent or else the tool itself, so all three find one entry.
  // TTF_SUBCLASS lets the tooltip watch the tool's mouse messages itself.
  ti.hwnd = ::GetParent(tool) ? ::GetParent(tool) : tool;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  ti.lpszText = const_cast<wchar_t*>(text);
  return SendMessage(TTM_ADDTOOLW, 0, (LPARAM)&ti) != 0;
}

void ToolTip::UpdateTipText(HWND tool, const wchar_t* text) const {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = ::GetParent(tool) ? ::GetParent(tool) : tool;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  ti.lpszText = const_cast<wchar_t*>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
}

std::wstring ToolTip::GetToolText(HWND tool) const {
  wchar_t buf[256] = {};
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = ::GetParent(tool) ? ::GetParent(tool) : tool;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  ti.lpszText = buf;
  // The buffer size, 256 characters, is passed as wParam.
  SendMessage(TTM_GETTEXTW, 256, (LPARAM)&ti);
  return buf;
}

BOOL DateTimePicker::SetRange(const SYSTEMTIME* lo, const SYSTEMTIME* hi) const {
  SYSTEMTIME range[2] = {};
  // A null bound leaves its flag unset, so that end of the range has no limit.
  WPARAM flags = 0;
  if (lo) {
    range[0] = *lo;
    flags |= GDTR_MIN;
  }
  if (hi) {
    range[1] = *hi;
    flags |= GDTR_MAX;
  }
  return (BOOL)SendMessage(DTM_SETRANGE, flags, (LPARAM)range);
}

HTREEITEM TreeView::InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM after, LPARAM data) const {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<wchar_t*>(text);
  ins.item.lParam = data;
  return (HTREEITEM)SendMessage(TVM_INSERTITEMW, 0, (LPARAM)&ins);
}

std::wstring TreeView::GetItemText(HTREEITEM item) const {
  wchar_t buf[512] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 512;
  // Text longer than the 512-character buffer is cut; a failed lookup gives an empty string.
  return SendMessage(TVM_GETITEMW, 0, (LPARAM)&it) ? std::wstring(buf) : std::wstring();
}

LPARAM TreeView::GetItemData(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  // A missing item gives 0, the same as item data of 0.
  return SendMessage(TVM_GETITEMW, 0, (LPARAM)&it) ? it.lParam : 0;
}

}  // namespace ui
