// Dialogs over the Win32 dialog manager: templates from the module that owns
// the dialog, modal (DoModal) and modeless (Create) use, OnInitDialog /
// OnOK / OnCancel, data exchange between controls and members (UpdateData),
// and the base of the product's pages.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "win32ui/Gdi.h"
#include "win32ui/Hooks.h"
#include "win32ui/Window.h"

namespace ui {

class Dialog;

// Moves values between the controls of a dialog and its members. With
// `saving` the controls are read into the members (and checked), otherwise
// the members are written into the controls. The first failed check stops
// the exchange: the control gets the focus and later calls do nothing.
class DataExchange {
 public:
  DataExchange(Dialog& dlg, bool saving) : m_dlg(dlg), m_saving(saving) {}
  bool saving() const { return m_saving; }
  bool failed() const { return m_failed; }
  Dialog& dialog() const { return m_dlg; }

  // Binds a window object to control `id` (subclassing it on first use).
  void Control(int id, Window& ctl);
  void Text(int id, std::wstring& value);
  // A whole decimal integer (blanks around it allowed); anything else shows
  // the prompt "请输入一个整数。" and fails, leaving `value` unchanged.
  void Text(int id, int& value);
  void Text(int id, unsigned int& value);
  // The three choice exchanges below give back, when saving, the value the
  // latest exchange to the controls gave the control for as long as the
  // control still shows what it showed then (see Dialog::Unchanged): a value
  // that no choice fits (a list item beyond the list, shown as no item) goes
  // back as it came until the operator picks a choice.
  // Check box: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
  void Check(int id, int& value);
  // Radio group starting at `id` (the control with WS_GROUP): the index of
  // the checked button in the group, -1 when none is checked.
  void Radio(int id, int& value);
  // Selected index of a combo box (-1 = none).
  void CBIndex(int id, int& value);
  // IPv4 address of an IP address control in host order (0 when blank).
  void IPAddress(int id, DWORD& value);
  // Position of a trackbar.
  void Slider(int id, int& value);
  // Date and time of a date-time picker.
  void DateTime(int id, SYSTEMTIME& value);
  // Limits the length of an edit (only when writing to the controls).
  void MaxChars(int id, int count);
  // Dotted address text of an IP address control. Writing sets the four
  // numbers of a text "a.b.c.d" (each 0..255) and clears the control for
  // any other text; reading gives "a.b.c.d", or "" when every field is blank.
  void AddressText(int id, std::wstring& value);
  // When saving, after the control was read into `value`: a value outside
  // [lo, hi] shows `prompt` (caption "提示") and fails the exchange. A
  // control that still shows what it was given (Dialog::Unchanged) is not
  // checked: only what the operator typed is.
  void MinMaxInt(int id, int value, int lo, int hi, const wchar_t* prompt);

  // Marks the exchange failed and gives control `id` the focus.
  void Fail(int id);

 private:
  HWND Item(int id) const;
  void IntByMessage(int id, int& value, UINT get, UINT set, bool valueInLParam);
  // The choice exchanges' rule: `shown` is what the control shows now.
  void Choice(int id, int& value, bool group);
  // The whole-number exchange of the Text overloads, for T int or unsigned int.
  template <class T>
  void WholeText(int id, T& value);
  bool Skip() const { return m_failed; }

  Dialog& m_dlg;
  bool m_saving;
  bool m_failed = false;
};

class Dialog : public Window {
 public:
  explicit Dialog(UINT templateId, HINSTANCE resources = nullptr);
  ~Dialog() override;

  // Creates the dialog modeless (a child when the template says WS_CHILD).
  bool Create(HWND parent);
  // Runs the dialog modally; the owner is disabled meanwhile. Returns the
  // value given to EndDialog, or -1 when the dialog could not be created.
  INT_PTR DoModal(HWND parent = nullptr);
  // Ends a modal dialog (a modeless one is hidden).
  void EndDialog(INT_PTR result);
  bool IsModal() const { return m_modal; }
  UINT TemplateId() const { return m_templateId; }

  // Runs the data exchange; false when a check failed while saving.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // The dialog keys (Tab, Enter, Esc, arrows, mnemonics) for messages of
  // this dialog and its controls.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Puts the dialog on the thread's message hook: every message taken from
  // the queue passes through PreTranslateMessage, and a message that it
  // handled is blanked. One registration per dialog; false when already on.
  bool InstallMessageHook();
  void RemoveMessageHook();
  bool HasMessageHook() const { return m_msgHook.IsInstalled(); }

  // Control helpers.
  std::wstring GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::wstring& text) const;
  int GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt(int id, int value, BOOL isSigned = TRUE) const;
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckDlgButton(int id, UINT check) const { ::CheckDlgButton(m_hWnd, id, check); }
  void ShowItem(int id, bool show) const;
  void EnableItem(int id, bool enable) const;
  int MessageBox(const std::wstring& text, const wchar_t* caption, UINT type = MB_OK) const;

  // What a control showed when it was last given a value: by the data
  // exchange (drop lists, check boxes, radio groups) or by NoteShown. True
  // while control `id` (a radio group by its first button) still shows
  // that (a list: the same text selected, also after the dialog refilled
  // it), so that a save can write back the value it was given, as read,
  // instead of the value of what it shows: a value no choice fits, one of
  // several values that one choice stands for, bits no control shows.
  // False for a control never given a value, or after ForgetShown.
  bool Unchanged(int id) const;
  // Notes what control `id` shows now (a control a page fills itself).
  void NoteShown(int id);
  // Forgets what every control was given (another camera).
  void ForgetShown() { m_shown.clear(); }
  // Empties what control `id` shows: edits and other texts blank, lists
  // without a selection (an editable one also without text), check boxes
  // and radio buttons clear, an address field blank, a slider at its lowest
  // position, a list view without rows.
  void EmptyControl(int id) const;
  // Empties every control that was given a value (a radio group whole) and
  // then forgets what each was given: what they showed belongs to a camera
  // that is gone.
  void EmptyShown();

 protected:
  // WM_INITDIALOG: fills the controls (UpdateData(FALSE)); TRUE lets the
  // dialog manager set the focus.
  virtual BOOL OnInitDialog();
  // IDOK: UpdateData(TRUE) and, when it passes, EndDialog(IDOK).
  virtual void OnOK();
  // IDCANCEL: EndDialog(IDCANCEL).
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange& dx) {}

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  UINT m_templateId;
  HINSTANCE m_resources;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

  friend class DataExchange;
  // A control's state as text: a list's selected text (or no selection; not
  // the item's number, so that a list refilled with the same text selected
  // is unchanged), a button's check state or a radio group's checked index,
  // a slider's position, otherwise the window text.
  std::wstring ShownState(int id, bool group) const;
  struct Shown {
    int given;          // the value the exchange gave the control
    bool group;         // a radio group
    std::wstring state; // what the control showed then
  };
  std::map<int, Shown> m_shown;

  bool m_modal = false;
  bool m_continueModal = false;
  INT_PTR m_modalResult = -1;
  ThreadHook m_msgHook;
};

// True for a key-down of `vk`.
inline bool IsKeyDown(const MSG* msg, UINT vk) { return msg->message == WM_KEYDOWN && msg->wParam == vk; }

// A page of the product: background RGB(234,241,249) for the dialog and its
// statics (statics drawn transparent), Enter and Esc swallowed so that
// neither closes the page (only for the page's own windows: message boxes
// and other windows of the thread keep both keys), and the thread's message
// hook in one of three modes:
//   None          no hook (the page sees keys only through the dialog manager);
//   WhileShown    installed when the page is shown, removed when hidden;
//   WhileEditing  installed while one of the edits named by HookedEdits has
//                 the focus, together with a mouse hook: a left-button press
//                 inside one of those edits installs the message hook again
//                 when it is missing, a press elsewhere drops the mouse hook;
//                 an edit losing the focus removes the message hook.
class Page : public Dialog {
 public:
  enum class Hook { None, WhileShown, WhileEditing };
  explicit Page(UINT templateId, Hook hook = Hook::WhileShown, HINSTANCE resources = nullptr);

  BOOL PreTranslateMessage(MSG* msg) override;
  bool HasMouseHook() const { return m_mouseHook.IsInstalled(); }

 protected:
  // Keys the filter swallows for the page's own windows (Enter and Esc).
  virtual bool IsFilteredKey(const MSG* msg) const { return IsKeyDown(msg, VK_RETURN) || IsKeyDown(msg, VK_ESCAPE); }
  // WhileEditing: the edits whose focus brings the hooks.
  virtual bool IsHookedEdit(int id) const { return false; }

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnDestroy() override;

  Brush m_brushBk;
  Hook m_hookMode;

 private:
  void OnEditFocus(HWND edit);
  void WatchMouse(UINT msg, const MOUSEHOOKSTRUCT* info);

  ThreadHook m_mouseHook;
  std::vector<RECT> m_hookedEditRects;  // screen rectangles of the edits that had the focus
};

}  // namespace ui
