/*
 * Moves values between a dialog's controls and program variables, and runs dialogs either modally
 * or modelessly, with pages built on top of them. UpdateData creates a DataExchange for one
 * direction and passes it to DoDataExchange, where each call either writes a variable into its
 * control or, when saving, reads the control back into the variable. Check boxes, radio groups and
 * combo selections also record in the dialog's m_shown the value they were given and the state the
 * control then showed. A later save that finds that state unchanged returns the given value
 * instead of reading the control again. DoModal runs its own message loop until EndDialog clears
 * m_continueModal. Page adds a background brush and thread hooks that are active while the page is
 * shown or while one of its hooked edits has focus.
 */
#include "win32ui/Dialog.h"

#include <commctrl.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <limits>

#include "win32ui/Common.h"
#include "win32ui/Controls.h"

namespace ui {

// ---------------------------------------------------------------- DataExchange

HWND DataExchange::Item(int id) const { return ::GetDlgItem(m_dlg.m_hWnd, id); }

// Marking the exchange failed makes UpdateData return FALSE, even when the control is missing.
// Focus then moves to the control, and an edit also gets all its text selected so the operator can
// retype it at once.
void DataExchange::Fail(int id) {
  m_failed = true;
  HWND h = Item(id);
  if (!h) return;
  ::SetFocus(h);
  wchar_t cls[32] = {};
  ::GetClassNameW(h, cls, 32);
  if (_wcsicmp(cls, L"Edit") == 0) ::SendMessageW(h, EM_SETSEL, 0, -1);
}

// Binds only a wrapper that has no handle yet, so repeated exchanges never subclass the same
// control twice.
void DataExchange::Control(int id, Window& ctl) {
  if (Skip() || ctl.m_hWnd) return;
  ctl.SubclassWindow(Item(id));
}

// Follows the rule shared by every exchange here: when saving, the control is read into the
// variable; otherwise the variable is written into the control.
void DataExchange::Text(int id, std::wstring& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (m_saving)
    value = GetWindowTextString(h);
  else
    ::SetWindowTextW(h, value.c_str());
}

namespace {

// Removes leading and trailing characters for which iswspace is true. For example, L"  42\t"
// becomes L"42", and a string of only spaces becomes empty.
std::wstring Trimmed(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::iswspace(s[b])) ++b;
  while (e > b && std::iswspace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Whole decimal number with an optional sign; false for anything else or
// for a value outside [lo, hi].
bool ParseWhole(const std::wstring& text, long long lo, long long hi, long long& out) {
  std::wstring t = Trimmed(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == L'+' || t[0] == L'-') {
    neg = t[0] == L'-';
    i = 1;
  }
  // A sign with no digits after it, such as L"-", is rejected.
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < L'0' || t[i] > L'9') return false;
    v = v * 10 + (t[i] - L'0');
    // Checking the size after each digit keeps v far from long long overflow however many digits
    // are typed. For example, twelve nines are rejected at the twelfth digit.
    if (v > 99999999999LL) return false;  // far beyond any int
  }
  if (neg) v = -v;
  // The range is checked after the sign is applied. For int, L"-2147483648" passes and
  // L"2147483648" fails. For unsigned int, lo is 0, so L"-1" fails while L"-0" gives 0 and passes.
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

const wchar_t kParseIntPrompt[] = L"请输入一个整数。";

}  // namespace

// Loading writes the decimal form of value. Saving parses the control's text within the limits of
// T; on any parse or range failure it shows the prompt box, calls Fail, and leaves value as it
// was.
template <class T>
void DataExchange::WholeText(int id, T& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (!m_saving) {
    ::SetWindowTextW(h, std::to_wstring(value).c_str());
    return;
  }
  long long v = 0;
  if (!ParseWhole(GetWindowTextString(h), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
    ::MessageBoxW(m_dlg.m_hWnd, kParseIntPrompt, L"提示", MB_OK | MB_ICONEXCLAMATION);
    Fail(id);
    return;
  }
  value = static_cast<T>(v);
}

void DataExchange::Text(int id, int& value) { WholeText(id, value); }

void DataExchange::Text(int id, unsigned int& value) { WholeText(id, value); }

// An int kept by a control that reads it with one message (the result) and
// writes it with another (in wParam, or in lParam when valueInLParam).
void DataExchange::IntByMessage(int id, int& value, UINT get, UINT set, bool valueInLParam) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (m_saving)
    value = static_cast<int>(::SendMessageW(h, get, 0, 0));
  else if (valueInLParam)
    ::SendMessageW(h, set, TRUE, static_cast<LPARAM>(value));
  else
    ::SendMessageW(h, set, static_cast<WPARAM>(value), 0);
}

// When saving, Choice alone decides the result. When loading, the box is first set from value (for
// example, 2 is BST_INDETERMINATE), and only then is its displayed state recorded.
void DataExchange::Check(int id, int& value) {
  if (m_saving) return Choice(id, value, false);
  IntByMessage(id, value, BM_GETCHECK, BM_SETCHECK, false);
  Choice(id, value, false);
}

namespace {

// Visits the radio buttons of the group that starts at `first`, with their
// index in the group.
template <class F>
void ForEachRadio(HWND first, F f) {
  // index counts only radio buttons, so other controls inside the group do not shift the
  // numbering. The walk ends at the next sibling that has WS_GROUP or at the last sibling.
  int index = 0;
  for (HWND b = first; b; b = ::GetWindow(b, GW_HWNDNEXT)) {
    LONG_PTR style = ::GetWindowLongPtrW(b, GWL_STYLE);
    if (b != first && (style & WS_GROUP)) break;
    LONG_PTR type = style & BS_TYPEMASK;
    if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
    f(b, index++);
  }
}

// Gives the group index of the first checked button, or -1 when none is checked. For example, with
// buttons A, B and C and B checked, the result is 1.
int CheckedRadio(HWND first) {
  int checked = -1;
  ForEachRadio(first, [&](HWND b, int index) {
    if (checked < 0 && ::SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED) checked = index;
  });
  return checked;
}

}  // namespace

void DataExchange::Radio(int id, int& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  // Only the button whose index equals value is checked. A value with no matching button, such as
  // -1 or 5 in a three-button group, clears them all.
  if (!m_saving) {
    ForEachRadio(h, [&](HWND b, int index) {
      ::SendMessageW(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    });
  }
  Choice(id, value, true);
}

// Loading stores the given value together with the state the control now shows. Saving compares
// the control's current state with that record. If the kind (group or not) and the state both
// match, the given value is returned as it was, even one the control could not display, such as an
// index past the last item. Otherwise the value is read from the control.
void DataExchange::Choice(int id, int& value, bool group) {
  if (Skip() || !Item(id)) return;
  std::wstring state = m_dlg.ShownState(id, group);
  if (!m_saving) {
    m_dlg.m_shown[id] = Dialog::Shown{value, group, std::move(state)};
    return;
  }
  auto it = m_dlg.m_shown.find(id);
  if (it != m_dlg.m_shown.end() && it->second.group == group && it->second.state == state) {
    value = it->second.given;
    return;
  }
  HWND h = Item(id);
  if (group) {
    value = CheckedRadio(h);
  } else {
    wchar_t cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    // A combo box yields its selected index (CB_ERR, which is -1, when nothing is selected); any
    // other control yields its button check state.
    value = static_cast<int>(::SendMessageW(h, _wcsicmp(cls, L"ComboBox") == 0 ? CB_GETCURSEL : BM_GETCHECK, 0, 0));
  }
}

// Saving is handled entirely by Choice, so no selection is read back here.
void DataExchange::CBIndex(int id, int& value) {
  if (m_saving) return Choice(id, value, false);
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  // An index beyond the items shows no item (a list may otherwise keep the
  // item it showed).
  const LRESULT count = ::SendMessageW(h, CB_GETCOUNT, 0, 0);
  ::SendMessageW(h, CB_SETCURSEL, value >= 0 && value < count ? static_cast<WPARAM>(value) : static_cast<WPARAM>(-1), 0);
  Choice(id, value, false);
}

void DataExchange::IPAddress(int id, DWORD& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (m_saving) {
    DWORD a = 0;
    ::SendMessageW(h, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
    value = a;
  } else {
    ::SendMessageW(h, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
  }
}

// TBM_SETPOS takes the position in lParam, with TRUE in wParam to redraw, which is why
// valueInLParam is true.
void DataExchange::Slider(int id, int& value) { IntByMessage(id, value, TBM_GETPOS, TBM_SETPOS, true); }

void DataExchange::DateTime(int id, SYSTEMTIME& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (m_saving) {
    SYSTEMTIME st{};
    // When the picker reports no valid time, for example when its none box is unchecked, value
    // keeps its earlier contents.
    if (::SendMessageW(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID) value = st;
  } else {
    ::SendMessageW(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
  }
}

void DataExchange::MaxChars(int id, int count) {
  // Applies the limit only when loading; a save leaves the control alone.
  if (Skip() || m_saving) return;
  if (HWND h = Item(id)) ::SendMessageW(h, EM_SETLIMITTEXT, static_cast<WPARAM>(count), 0);
}

void DataExchange::AddressText(int id, std::wstring& value) {
  if (Skip()) return;
  HWND h = Item(id);
  if (!h) return;
  if (m_saving) {
    DWORD addr = 0;
    // IPM_GETADDRESS returns how many fields are filled; zero means all four are blank, and that
    // is saved as an empty string.
    if (::SendMessageW(h, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&addr)) == 0) {
      value.clear();
      return;
    }
    wchar_t text[16];
    swprintf(text, 16, L"%u.%u.%u.%u", FIRST_IPADDRESS(addr), SECOND_IPADDRESS(addr), THIRD_IPADDRESS(addr),
             FOURTH_IPADDRESS(addr));
    value = text;
    return;
  }
  SetAddressText(h, value);
}

// Checks only when saving and after the value has been read. A value outside [lo, hi] fails the
// exchange with the prompt box.
void DataExchange::MinMaxInt(int id, int value, int lo, int hi, const wchar_t* prompt) {
  if (Skip() || !m_saving) return;
  if (value >= lo && value <= hi) return;
  // The check is for what the operator typed: a value still showing as the
  // latest read gave it is the camera's own and goes back unchecked.
  if (m_dlg.Unchanged(id)) return;
  ::MessageBoxW(m_dlg.m_hWnd, prompt, L"提示", MB_OK | MB_ICONEXCLAMATION);
  Fail(id);
}

// ---------------------------------------------------------------- Dialog

Dialog::Dialog(UINT templateId, HINSTANCE resources)
    : m_templateId(templateId), m_resources(resources ? resources : ModuleInstance()) {}

Dialog::~Dialog() { m_msgHook.Remove(); }

// Fails at once if this object already has a window. If the dialog procedure bound m_hWnd during
// creation, a failed creation unbinds it; a successful creation binds here only if nothing bound
// it yet.
bool Dialog::Create(HWND parent) {
  if (m_hWnd) return false;
  CreationHook hook(this);
  HWND hwnd = ::CreateDialogParamW(m_resources, MAKEINTRESOURCEW(m_templateId), parent, &Dialog::DialogProc, 0);
  if (!hwnd) {
    if (m_hWnd) Unbind();
    return false;
  }
  if (!m_hWnd) Bind(hwnd);
  return true;
}

// Returns -1 if the object already has a window or if creation fails.
INT_PTR Dialog::DoModal(HWND parent) {
  if (m_hWnd) return -1;
  // The owner of a modal dialog is the top-level window of `parent`.
  HWND owner = parent;
  while (owner && (::GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  m_modal = true;
  m_continueModal = true;
  m_modalResult = -1;
  if (!Create(owner)) {
    m_modal = false;
    return -1;
  }
  bool disabledOwner = false;
  // The owner is disabled only if it was enabled, and only then re-enabled afterwards, so an owner
  // already disabled by an outer modal dialog stays disabled.
  if (owner && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabledOwner = true;
  }
  // Skipped when the dialog has already ended, for example through EndDialog during
  // initialization.
  if (m_continueModal && ::IsWindow(m_hWnd) && !::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  MSG msg;
  while (m_continueModal && m_hWnd && ::IsWindow(m_hWnd)) {
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    // WM_QUIT is posted again so that the outer message loop also sees it and ends.
    if (r == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (r == -1) break;
    if (!WalkPreTranslateTree(nullptr, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (disabledOwner) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    // Activating the owner before destroying the dialog stops activation from passing to a window
    // of another application.
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    ::DestroyWindow(m_hWnd);
  }
  m_modal = false;
  return m_modalResult;
}

// A modal dialog stores the result, clears the loop flag, and posts WM_NULL so that a GetMessage
// waiting in DoModal wakes up and sees the flag. DoModal then destroys the window. A modeless
// dialog is only hidden, not destroyed.
void Dialog::EndDialog(INT_PTR result) {
  if (m_modal) {
    m_modalResult = result;
    m_continueModal = false;
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    ::ShowWindow(m_hWnd, SW_HIDE);
  } else if (m_hWnd) {
    ::ShowWindow(m_hWnd, SW_HIDE);
  }
}

// Builds the string that Choice and Unchanged compare. It is the checked index for a radio group,
// the selection text behind a none| or item| marker for a combo box, the check state for a button,
// the position for a trackbar, and the window text otherwise. A missing control gives an empty
// string.
std::wstring Dialog::ShownState(int id, bool group) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  if (!h) return std::wstring();
  if (group) return std::to_wstring(CheckedRadio(h));
  wchar_t cls[32] = {};
  ::GetClassNameW(h, cls, 32);
  if (_wcsicmp(cls, L"ComboBox") == 0) {
    // A list shows the text of its selection; the item's number is not seen.
    // A list refilled while the dialog is open (an item before the selected
    // one gone, items in another order) still shows what it was given as long
    // as the same text is selected. No selection is apart from an item whose
    // text is empty.
    const bool none = ::SendMessageW(h, CB_GETCURSEL, 0, 0) < 0;
    return (none ? L"none|" : L"item|") + GetWindowTextString(h);
  }
  if (_wcsicmp(cls, L"Button") == 0) return std::to_wstring(::SendMessageW(h, BM_GETCHECK, 0, 0));
  if (_wcsicmp(cls, TRACKBAR_CLASSW) == 0) return std::to_wstring(::SendMessageW(h, TBM_GETPOS, 0, 0));
  return GetWindowTextString(h);
}

void Dialog::EmptyControl(int id) const {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) return;
  wchar_t cls[32] = {};
  ::GetClassNameW(control, cls, 32);
  const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
  if (_wcsicmp(cls, L"ComboBox") == 0) {
    ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // The low two bits of a combo box's style give its type; a drop-down list has no editable
    // text, while the other types also have their text cleared.
    if ((style & 3) != CBS_DROPDOWNLIST) ::SetWindowTextW(control, L"");
  } else if (_wcsicmp(cls, L"Button") == 0) {
    ::SendMessageW(control, BM_SETCHECK, BST_UNCHECKED, 0);
  } else if (_wcsicmp(cls, WC_IPADDRESSW) == 0) {
    ::SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
  } else if (_wcsicmp(cls, TRACKBAR_CLASSW) == 0) {
    ::SendMessageW(control, TBM_SETPOS, TRUE, ::SendMessageW(control, TBM_GETRANGEMIN, 0, 0));
  } else if (_wcsicmp(cls, WC_LISTVIEWW) == 0) {
    ::SendMessageW(control, LVM_DELETEALLITEMS, 0, 0);
  } else {
    ::SetWindowTextW(control, L"");
  }
}

// Blanks each control recorded in m_shown and then forgets every record, so the next save finds no
// record to match and reads the controls.
void Dialog::EmptyShown() {
  if (m_hWnd) {
    for (const auto& shown : m_shown) {
      if (shown.second.group) {
        ForEachRadio(::GetDlgItem(m_hWnd, shown.first),
                     [](HWND b, int) { ::SendMessageW(b, BM_SETCHECK, BST_UNCHECKED, 0); });
      } else {
        EmptyControl(shown.first);
      }
    }
  }
  m_shown.clear();
}

// True only when a record exists and the control still shows the recorded state.
bool Dialog::Unchanged(int id) const {
  auto it = m_shown.find(id);
  return it != m_shown.end() && it->second.state == ShownState(id, it->second.group);
}

// Takes what the control shows now as the new baseline, keeping the recorded given value and group
// flag. An id with no record gets 0 and false. A later save then counts this display as unchanged
// and returns the given value.
void Dialog::NoteShown(int id) {
  auto it = m_shown.find(id);
  const bool group = it != m_shown.end() && it->second.group;
  const int given = it != m_shown.end() ? it->second.given : 0;
  m_shown[id] = Shown{given, group, ShownState(id, group)};
}

BOOL Dialog::UpdateData(BOOL saveAndValidate) {
  // Without a window there is nothing to exchange, and the call counts as failed.
  if (!m_hWnd) return FALSE;
  DataExchange dx(*this, saveAndValidate != FALSE);
  DoDataExchange(dx);
  return dx.failed() ? FALSE : TRUE;
}

BOOL Dialog::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd) return FALSE;
  // Only messages aimed at the dialog or one of its descendants are considered.
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // The controls on the way from the target up to the dialog look first
  // (an in-place editor, a tooltip relay); a nested dialog looks after its
  // own controls.
  for (HWND h = msg->hwnd; h && h != m_hWnd; h = ::GetParent(h)) {
    Window* w = FromHandle(h);
    // Windows without a wrapper are passed over, but the walk goes on to their parents.
    if (!w) continue;
    if (dynamic_cast<Dialog*>(w)) break;
    if (w->PreTranslateMessage(msg)) return TRUE;
  }
  // Only keyboard messages go to IsDialogMessageW, which handles Tab, arrow, Enter and Esc
  // navigation.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}

bool Dialog::InstallMessageHook() {
  return m_msgHook.InstallMessageFilter([this](MSG* msg) { return PreTranslateMessage(msg) != FALSE; });
}

void Dialog::RemoveMessageHook() { m_msgHook.Remove(); }

std::wstring Dialog::GetDlgItemText(int id) const { return GetWindowTextString(::GetDlgItem(m_hWnd, id)); }

void Dialog::SetDlgItemText(int id, const std::wstring& text) const { ::SetDlgItemTextW(m_hWnd, id, text.c_str()); }

int Dialog::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const {
  return static_cast<int>(::GetDlgItemInt(m_hWnd, id, ok, isSigned));
}

void Dialog::SetDlgItemInt(int id, int value, BOOL isSigned) const {
  ::SetDlgItemInt(m_hWnd, id, static_cast<UINT>(value), isSigned);
}

void Dialog::ShowItem(int id, bool show) const { ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE); }

void Dialog::EnableItem(int id, bool enable) const { ::EnableWindow(::GetDlgItem(m_hWnd, id), enable); }

int Dialog::MessageBox(const std::wstring& text, const wchar_t* caption, UINT type) const {
  return ::MessageBoxW(m_hWnd, text.c_str(), caption, type);
}

BOOL Dialog::OnInitDialog() {
  // Loads the variables into the controls; returning TRUE lets the system give focus to the first
  // tab stop.
  UpdateData(FALSE);
  return TRUE;
}

void Dialog::OnOK() {
  // A failed save leaves the dialog open, with focus on the control that Fail selected.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

namespace {

// A group box draws its frame and caption only. Under a dialog that clips its
// children nothing would paint its inside, which then shows whatever the
// screen held; marked transparent, it is left out of the dialog's clipping
// and painted after the dialog.
void LetGroupBoxesShowTheDialog(HWND dialog) {
  if (!(::GetWindowLongPtrW(dialog, GWL_STYLE) & WS_CLIPCHILDREN)) return;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Eight characters are enough for L"Button" and its terminator; a longer class name is cut
    // short and cannot match.
    wchar_t cls[8] = {};
    if (!::GetClassNameW(child, cls, 8) || _wcsicmp(cls, L"Button") != 0) continue;
    if ((::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX) continue;
    ::SetWindowLongPtrW(child, GWL_EXSTYLE, ::GetWindowLongPtrW(child, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  }
}

// Password edits of the template never hold control characters.
void GuardPasswordEdits(HWND dialog) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[8] = {};
    // Eight characters are enough for L"Edit" and its terminator; a longer class name is cut short
    // and cannot match.
    if (!::GetClassNameW(child, cls, 8) || _wcsicmp(cls, L"Edit") != 0) continue;
    if (::GetWindowLongPtrW(child, GWL_STYLE) & ES_PASSWORD) GuardPasswordEdit(child);
  }
}

}  // namespace

// WM_INITDIALOG first adjusts group boxes and password edits, before any handler runs. The
// dialog's messages are then tried in order by OnMessage, OnInitDialog, reflection to the sending
// control (only when lParam names a control), OnCommand, and the IDOK and IDCANCEL clicks, with
// Default as the last step. All other messages go to Window::WindowProc.
LRESULT Dialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    LetGroupBoxesShowTheDialog(m_hWnd);
    GuardPasswordEdits(m_hWnd);
  }
  if (msg == WM_INITDIALOG || msg == WM_COMMAND) {
    LRESULT result = 0;
    if (OnMessage(msg, wp, lp, result)) return result;
    if (msg == WM_INITDIALOG) return OnInitDialog();
    if (lp && ReflectToChild(msg, wp, lp, result)) return result;
    if (OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp))) return 0;
    if (HIWORD(wp) == BN_CLICKED) {
      if (LOWORD(wp) == IDOK) {
        OnOK();
        return 0;
      }
      if (LOWORD(wp) == IDCANCEL) {
        OnCancel();
        return 0;
      }
    }
    return Default();
  }
  return Window::WindowProc(msg, wp, lp);
}

// ---------------------------------------------------------------- Page

Page::Page(UINT templateId, Hook hook, HINSTANCE resources)
    : Dialog(templateId, resources), m_brushBk(::CreateSolidBrush(kPageBackground)), m_hookMode(hook) {}

BOOL Page::PreTranslateMessage(MSG* msg) {
  // Enter and Esc would end the page through the dialog manager. Only keys
  // meant for the page itself are taken: the hook also sees the messages of
  // message boxes and of other windows of the thread.
  if (IsFilteredKey(msg) && m_hWnd && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) return TRUE;
  return Dialog::PreTranslateMessage(msg);
}

namespace {
// Posted to a page by its mouse hook: drop the mouse hook outside the hook's call.
constexpr UINT kDropMouseHook = WM_APP + 0x3F00;
}  // namespace

LRESULT Page::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // In WhileEditing mode, focus entering a hooked edit installs both hooks, while losing focus
  // drops only the message hook. The mouse hook stays until a click lands outside the recorded
  // edits.
  if (m_hookMode == Hook::WhileEditing) {
    if (msg == WM_COMMAND && lp && IsHookedEdit(LOWORD(wp))) {
      if (HIWORD(wp) == EN_SETFOCUS) OnEditFocus(reinterpret_cast<HWND>(lp));
      if (HIWORD(wp) == EN_KILLFOCUS) RemoveMessageHook();
    } else if (msg == kDropMouseHook) {
      m_mouseHook.Remove();
      return 0;
    }
  }
  return Dialog::WindowProc(msg, wp, lp);
}

// Records the edit's rectangle in screen coordinates, once per distinct rectangle. Installing a
// hook that is already installed just returns false, so repeated focus changes are harmless.
void Page::OnEditFocus(HWND edit) {
  RECT rc{};
  ::GetWindowRect(edit, &rc);
  bool known = false;
  for (RECT& r : m_hookedEditRects)
    if (::EqualRect(&r, &rc)) known = true;
  if (!known) m_hookedEditRects.push_back(rc);
  InstallMessageHook();
  m_mouseHook.InstallMouseWatcher([this](UINT msg, const MOUSEHOOKSTRUCT* info) { WatchMouse(msg, info); });
}

// A left click inside any recorded rectangle installs the message filter again. Any other left
// click posts kDropMouseHook, so the mouse hook is removed later in WindowProc rather than during
// its own callback.
void Page::WatchMouse(UINT msg, const MOUSEHOOKSTRUCT* info) {
  if (msg != WM_LBUTTONDOWN && msg != WM_NCLBUTTONDOWN) return;
  for (const RECT& r : m_hookedEditRects) {
    // Edges included.
    if (info->pt.x >= r.left && info->pt.x <= r.right && info->pt.y >= r.top && info->pt.y <= r.bottom) {
      InstallMessageHook();
      return;
    }
  }
  PostMessage(kDropMouseHook);
}

HBRUSH Page::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  HBRUSH hbr = Dialog::OnCtlColor(dc, ctl, type);
  // Static controls draw their text transparently over the page colour, and both statics and the
  // page itself are painted with the page brush.
  if (type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetBkColor(dc, kPageBackground);
    return m_brushBk;
  }
  if (type == CTLCOLOR_DLG) return m_brushBk;
  return hbr;
}

void Page::OnShowWindow(BOOL show, UINT status) {
  // Default runs first, so the window's own show handling is done before the hooks change.
  Default();
  if (m_hookMode == Hook::None) return;
  // Showing installs the message hook only in WhileShown mode; hiding removes both hooks in any
  // hooked mode.
  if (show && m_hookMode == Hook::WhileShown) {
    InstallMessageHook();
  } else if (!show) {
    RemoveMessageHook();
    m_mouseHook.Remove();
  }
}

void Page::OnDestroy() {
  // The hooks are removed before the window is destroyed, so no callback reaches a page whose
  // window is gone.
  RemoveMessageHook();
  m_mouseHook.Remove();
  Default();
}

}  // namespace ui
