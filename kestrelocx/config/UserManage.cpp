/*
 * Runs the users page. A load reads the account record into m_rows and shows one row per account,
 * with edit and delete buttons only for rows in use; a save or delete writes the whole record
 * back. The two password fields show only masks. The subclassed edit records the selection before
 * each message from outside, and OnFieldChange hands it with the new text to FollowMaskedEdit,
 * which keeps the typed characters in the field's hidden string. Every local record holding
 * passwords is zeroed once it has been used.
 */
#include "UserManage.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "JxLPRSDK.h"
#include "res/ServerPages.h"

namespace {

const wchar_t kCapsLock[] = L"大写锁定已打开";
const wchar_t kTooLong[] = L"用户名或密码过长，请重新输入！";

// The low bit of GetKeyState is the toggle state of Caps Lock.
bool CapsLockOn() { return (::GetKeyState(VK_CAPITAL) & 1) != 0; }

}  // namespace

CUserManage::CUserManage() : CConfigPage(IDD_CFG_USERS) {
  m_password.id = IDC_USR_PASSWORD;
  m_password.hintId = IDC_USR_HINT_PASSWORD;
  m_confirm.id = IDC_USR_CONFIRM;
  m_confirm.hintId = IDC_USR_HINT_CONFIRM;
}

void CUserManage::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_accountsRead = false;
  m_rows = UserRows{};
  // A name or password typed while the last camera was connected is not
  // for this one.
  m_password.hidden.clear();
  m_confirm.hidden.clear();
  // Before the dialog exists, only the data is reset.
  if (!m_hWnd) return;
  ShowRows();
  SetDlgItemText(IDC_USR_NAME, L"");
  ClearPasswordFields();
}

BOOL CUserManage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_USR_SAVE});
  ::SendMessageW(GetDlgItem(IDC_USR_NAME), EM_LIMITTEXT, 30, 0);
  for (MaskedField* f : {&m_password, &m_confirm}) f->edit.SubclassDlgItem(f->id, m_hWnd);
  // Row 0's delete button is not touched here or in ShowRows; every other row button stays hidden
  // until a read shows the rows.
  for (int row = 0; row < kUserRows; ++row) {
    ShowItem(IDC_USR_ROW_EDIT + row, false);
    if (row) ShowItem(IDC_USR_ROW_DELETE + row, false);
  }
  return TRUE;
}

void CUserManage::LoadUserLoadInfo() {
  m_rows.name[0] = L"admin";
  // Row 0's password is kept, while rows 1..3 lose theirs before the read, even when it fails.
  for (int row = 1; row < kUserRows; ++row) m_rows.password[row].clear();
  LPR_USER_LOAD_INFO rec;
  std::memset(&rec, 0, sizeof(rec));
  m_accountsRead = JxLPRClient_GetUserLoadInfo(Handle(), &rec) == 1;
  MarkRead(m_accountsRead);
  if (m_accountsRead) {
    ReadUserRows(rec, m_rows);
    ShowRows();
  }
  std::memset(&rec, 0, sizeof(rec));
  // The names are shown again whether the read succeeded or not.
  for (int row = 0; row < kUserRows; ++row) SetDlgItemText(IDC_USR_ROW_NAME + row, m_rows.name[row]);
}

void CUserManage::ShowRows() {
  for (int row = 0; row < kUserRows; ++row) {
    SetDlgItemText(IDC_USR_ROW_NAME + row, m_rows.name[row]);
    const bool inUse = m_rows.InUse(row);
    ShowItem(IDC_USR_ROW_EDIT + row, inUse);
    if (row) ShowItem(IDC_USR_ROW_DELETE + row, inUse);
  }
}

CUserManage::MaskedField* CUserManage::FieldOf(int id) {
  if (id == m_password.id) return &m_password;
  if (id == m_confirm.id) return &m_confirm;
  return nullptr;
}

bool CUserManage::OnCommand(UINT id, UINT code, HWND ctl) {
  if (MaskedField* f = FieldOf(static_cast<int>(id))) {
    if (code == EN_CHANGE) OnFieldChange(*f);
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) OnFieldFocus(*f, code == EN_SETFOCUS);
    // Other notifications of the masked fields go on to the click handling and the base page.
    if (code == EN_CHANGE || code == EN_SETFOCUS || code == EN_KILLFOCUS) return true;
  }
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  const int n = static_cast<int>(id);
  if (n == IDC_USR_SAVE) {
    OnSave();
    return true;
  }
  if (n >= IDC_USR_ROW_EDIT && n < IDC_USR_ROW_EDIT + kUserRows) {
    OnEditRow(n - IDC_USR_ROW_EDIT);
    return true;
  }
  // The strict > leaves row 0's delete id to the base page, so the administrator is never deleted
  // here.
  if (n > IDC_USR_ROW_DELETE && n < IDC_USR_ROW_DELETE + kUserRows) {
    OnDeleteRow(n - IDC_USR_ROW_DELETE);
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

std::wstring CUserManage::LoginUser() const {
  const wchar_t* user = m_DeviceInfo.loginUser;
  // Stops at kLoginUserChars + 1 characters, whether or not a terminator comes first.
  return std::wstring(user, wcsnlen(user, kLoginUserChars + 1));
}

void CUserManage::ShowCapsHint(const MaskedField& f) { SetDlgItemText(f.hintId, CapsLockOn() ? kCapsLock : L""); }

LRESULT CUserManage::MaskedEdit::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Ctrl+Z and the menu's "撤消" come as WM_UNDO.
  if (msg == WM_UNDO || msg == EM_UNDO) return FALSE;
  // Only the selection before a message from outside counts: the messages
  // the edit and the page send it while handling one come after the change.
  if (m_depth == 0) {
    // The EM_GETSEL below comes back through this procedure, and the raised depth keeps it from
    // recording a selection of its own.
    ++m_depth;
    DWORD start = 0, end = 0;
    // WM_SETTEXT replaces the whole text, so the selection is taken as [0, old length).
    if (msg == WM_SETTEXT)
      end = static_cast<DWORD>(::GetWindowTextLengthW(m_hWnd));
    else
      ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    m_before = EditSelection{start, end};
    m_input = msg == WM_SETTEXT ? MaskedInput::TextSet : MaskedInput::Typed;
    --m_depth;
  }
  // Everything the edit sends itself while handling this message arrives at a depth above 0.
  ++m_depth;
  const LRESULT result = ui::Edit::WindowProc(msg, wp, lp);
  --m_depth;
  return result;
}

void CUserManage::OnFieldChange(MaskedField& f) {
  // This flag is set while the page writes the masks itself, so that change is not followed.
  if (f.updating) return;
  ShowCapsHint(f);
  HWND edit = GetDlgItem(f.id);
  const std::wstring shown = GetDlgItemText(f.id);
  if (shown.empty()) {
    f.hidden.clear();
    ::SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    return;
  }
  // A password typed with no name fills in "admin" as the name.
  if (&f == &m_password && GetDlgItemText(IDC_USR_NAME).empty()) SetDlgItemText(IDC_USR_NAME, L"admin");
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  size_t caret = 0;
  // The selection end after the edit is taken as the caret.
  const std::wstring masks = FollowMaskedEdit(shown, f.edit.Before(), end, f.hidden, f.edit.Input(), &caret);
  // Setting the masks raises EN_CHANGE again, and the updating flag makes that call return at
  // once.
  if (masks != shown) {
    f.updating = true;
    ::SetWindowTextW(edit, masks.c_str());
    f.updating = false;
  }
  end = static_cast<DWORD>(caret);
  ::SendMessageW(edit, EM_SETSEL, end, end);
  f.edit.SelectionSet(end);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  // What the edit could undo holds masks, not the characters they stand for.
  ::SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

void CUserManage::OnFieldFocus(MaskedField& f, bool gained) {
  if (gained) {
    // The layout in use is kept and restored when the field loses the focus.
    f.previousLayout = ::GetKeyboardLayout(0);
    ::LoadKeyboardLayoutW(L"0x0409", KLF_ACTIVATE);
    ShowCapsHint(f);
  } else {
    if (f.previousLayout) ::ActivateKeyboardLayout(f.previousLayout, 0);
    f.previousLayout = nullptr;
    SetDlgItemText(f.hintId, L"");
  }
}

void CUserManage::ClearPasswordFields() {
  for (MaskedField* f : {&m_password, &m_confirm}) {
    // The updating flag keeps the emptied text from being followed, so hidden is cleared directly.
    f->updating = true;
    SetDlgItemText(f->id, L"");
    f->updating = false;
    f->hidden.clear();
  }
}

void CUserManage::OnEditRow(int row) {
  if (!MayEditUserRow(LoginUser(), m_rows, row)) {
    Box(L"当前用户，无法编辑或删除该用户！", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  // Only fills the name field and empties the passwords; nothing is sent.
  SetDlgItemText(IDC_USR_NAME, m_rows.name[row]);
  ClearPasswordFields();
}

void CUserManage::OnDeleteRow(int row) {
  if (!MayEditUserRow(LoginUser(), m_rows, row)) {
    Box(L"当前用户，无法编辑或删除该用户！", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  if (!AccountsRead()) return;
  // The row is emptied and the whole record is sent at once.
  m_rows.name[row].clear();
  m_rows.password[row].clear();
  ShowRows();
  Send();
}

bool CUserManage::AccountsRead() { return CheckReadBeforeSave(m_accountsRead); }

void CUserManage::OnSave() {
  const std::wstring name = GetDlgItemText(IDC_USR_NAME);
  int row = -1;
  // PlaceUser works on a copy, so any refusal below leaves m_rows as it was.
  UserRows rows = m_rows;
  switch (PlaceUser(rows, name, m_password.hidden, m_confirm.hidden, row)) {
    case UserSaveError::NameTooShort:
      Box(L"用户名输入不少于5个字符！", L"提示", MB_ICONEXCLAMATION);
      return;
    case UserSaveError::PasswordTooShort:
      Box(L"密码输入不少于5个字符！", L"提示", MB_ICONEXCLAMATION);
      return;
    case UserSaveError::Mismatch:
      // Only a mismatch clears both password fields; the other refusals leave them as they are for
      // correction.
      ClearPasswordFields();
      Box(L"密码输入不一致！", L"提示", MB_ICONEXCLAMATION);
      return;
    case UserSaveError::TooManyUsers:
      Box(L"用户名数目受到限制！", L"提示", MB_ICONEXCLAMATION);
      return;
    case UserSaveError::None:
      break;
  }
  // Rights are judged on the rows before the save, where a new row's name is still empty.
  if (!MaySaveUserRow(LoginUser(), m_rows, row)) {
    Box(L"当前用户，无法编辑或删除该用户！", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  if (!AccountsRead()) return;
  // A text that does not fit is refused here, before the rows change.
  LPR_USER_LOAD_INFO rec;
  const bool fits = BuildUserLoadInfo(rows, rec);
  // This record only tests the fit; Send builds it again from m_rows.
  std::memset(&rec, 0, sizeof(rec));
  if (!fits) {
    Box(kTooLong, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  m_rows = rows;
  ClearPasswordFields();
  Send();
}

void CUserManage::Send() {
  LPR_USER_LOAD_INFO rec;
  if (!BuildUserLoadInfo(m_rows, rec)) {
    Box(kTooLong, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  // The rows are shown before the call, so the page shows m_rows whether the set succeeds or
  // fails.
  ShowRows();
  const bool ok = JxLPRClient_SetUserLoadInfo(Handle(), &rec) == 1;
  std::memset(&rec, 0, sizeof(rec));
  Status(ok ? L"用户信息设置成功！" : L"用户信息设置失败！");
  Box(ok ? L"用户信息设置成功！" : L"用户信息设置失败！", L"提示", ok ? MB_OK : MB_ICONEXCLAMATION);
}
