/*
 * Config page for the camera's 4G modem. Load4GMsg reads the record into m_read, copies its fields
 * into the members and controls, and then applies the enable rules. OnSave gathers the controls
 * into a ModemPageInput, checks it, builds a record and lays that over m_read, so fields the
 * operator did not change go back as they were read. ResetForNewConnection clears the stored
 * record, the members and the controls between cameras. OnSave stops at once when
 * CheckReadBeforeSave fails.
 */
#include "4GConfig.h"

#include <cstring>

#include "res/ConfigPages.h"

namespace {

// The outcome texts that Report uses with the result of the set call.
const SaveOutcome kSave4G{L"4G参数配置成功！", L"4G参数配置成功！", L"4G参数配置失败！", L"4G参数配置失败！"};

}  // namespace

C4GConfig::C4GConfig() : CConfigPage(IDD_CFG_4G, Hook::None) {}

void C4GConfig::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Zeroing the stored record keeps a save on the next camera from laying its changes over this
  // camera's values.
  m_read = LPR_4G_MSG{};
  // A failed read of the next camera shows nothing, not the last camera's.
  m_nStart = m_nDefaultLogin = m_nAsyncmap = m_nAutoConnect = BST_UNCHECKED;
  for (std::wstring* text : {&m_strType, &m_strUser, &m_strPassword, &m_strState, &m_strAddress}) text->clear();
  EmptyControls({IDC_4G_START, IDC_4G_TYPE, IDC_4G_DEFAULT_LOGIN, IDC_4G_USER, IDC_4G_PASSWORD, IDC_4G_ASYNCMAP,
                 IDC_4G_AUTOCONNECT, IDC_4G_STATE, IDC_4G_ADDRESS});
}

BOOL C4GConfig::OnInitDialog() {
  CConfigPage::OnInitDialog();
  // The state text shown before any read.
  m_strState = L"未连接";
  UpdateData(FALSE);
  ColorButtons({IDC_4G_SAVE});
  return TRUE;
}

void C4GConfig::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_4G_START, m_nStart);
  dx.Text(IDC_4G_TYPE, m_strType);
  dx.Check(IDC_4G_DEFAULT_LOGIN, m_nDefaultLogin);
  dx.Text(IDC_4G_USER, m_strUser);
  dx.Text(IDC_4G_PASSWORD, m_strPassword);
  dx.Check(IDC_4G_ASYNCMAP, m_nAsyncmap);
  dx.Check(IDC_4G_AUTOCONNECT, m_nAutoConnect);
  dx.Text(IDC_4G_STATE, m_strState);
  dx.Text(IDC_4G_ADDRESS, m_strAddress);
}

void C4GConfig::Load4GMsg() {
  LPR_4G_MSG rec;
  // Zeroed before the call, so any field the library leaves untouched reads as zero or empty.
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_Get4GMsg(Handle(), &rec) == 1;
  // The outcome is recorded before the early return, so a failed read is marked as well.
  MarkRead(ok);
  if (!ok) return;
  m_read = rec;
  m_nStart = rec.start == 1 ? BST_CHECKED : BST_UNCHECKED;
  m_strType = FieldToWide(rec.type, 199);
  m_nDefaultLogin = rec.useDefaultLogin == 1 ? BST_CHECKED : BST_UNCHECKED;
  m_strUser = FieldToWide(rec.user, 199);
  m_strPassword = FieldToWide(rec.password, 199);
  m_nAutoConnect = rec.autoConnect == 1 ? BST_CHECKED : BST_UNCHECKED;
  m_strState = ModemStateText(rec.connected);
  m_nAsyncmap = rec.defaultAsyncmap == 1 ? BST_CHECKED : BST_UNCHECKED;
  m_strAddress = FieldToWide(rec.ip, 199);
  UpdateData(FALSE);
  NoteShown({IDC_4G_TYPE, IDC_4G_USER, IDC_4G_PASSWORD});
  // This runs after UpdateData(FALSE) because ApplyStartSwitch reads the check boxes themselves,
  // which now hold the values just read.
  ApplyStartSwitch();
}

bool C4GConfig::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only clicks are handled here; every other notification goes to the base class.
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_4G_SAVE:
      OnSave();
      return true;
    case IDC_4G_START:
      ApplyStartSwitch();
      return true;
    case IDC_4G_DEFAULT_LOGIN:
      ApplyDefaultLogin();
      return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void C4GConfig::ApplyStartSwitch() {
  const bool on = IsDlgButtonChecked(IDC_4G_START) == BST_CHECKED;
  for (int id : {IDC_4G_TYPE, IDC_4G_DEFAULT_LOGIN, IDC_4G_ASYNCMAP, IDC_4G_AUTOCONNECT, IDC_4G_STATE, IDC_4G_ADDRESS})
    EnableItem(id, on);
  // With start on, the credentials also depend on the default-login box. With start off, the
  // credentials are disabled in every case.
  if (on)
    ApplyDefaultLogin();
  else
    for (int id : {IDC_4G_USER, IDC_4G_PASSWORD}) EnableItem(id, false);
}

void C4GConfig::ApplyDefaultLogin() {
  // For example, with start checked and default login unchecked, the user and password fields are
  // enabled. Checking default login disables them again.
  const bool credentials = IsDlgButtonChecked(IDC_4G_DEFAULT_LOGIN) != BST_CHECKED &&
                           IsDlgButtonChecked(IDC_4G_START) == BST_CHECKED;
  for (int id : {IDC_4G_USER, IDC_4G_PASSWORD}) EnableItem(id, credentials);
}

void C4GConfig::OnSave() {
  if (!CheckReadBeforeSave()) return;
  // Pulls the control values into the members before the input is built from them.
  UpdateData(TRUE);
  ModemPageInput input;
  input.start = m_nStart == BST_CHECKED;
  input.useDefaultLogin = m_nDefaultLogin == BST_CHECKED;
  input.defaultAsyncmap = m_nAsyncmap == BST_CHECKED;
  input.autoConnect = m_nAutoConnect == BST_CHECKED;
  input.type = m_strType;
  input.user = m_strUser;
  input.password = m_strPassword;
  // The save stops if CheckTextsStorable refuses any of the three texts.
  if (!CheckTextsStorable({&input.type, &input.user, &input.password})) return;
  LPR_4G_MSG shown;
  // BuildModemMsg fills `shown` and reports a user name or password that is too long. Each case
  // shows its own message, and nothing is sent.
  switch (BuildModemMsg(input, shown)) {
    case ModemInputError::UserTooLong:
      Box(L"用户名长度不能大于15位！", L"提示", MB_ICONEXCLAMATION);
      return;
    case ModemInputError::PasswordTooLong:
      Box(L"密码长度不能大于15位！", L"提示", MB_ICONEXCLAMATION);
      return;
    case ModemInputError::None:
      break;
  }
  // Starts from the latest read and lays over it the values from `shown`, as the KEPT_FIELD list
  // pairs each control with its record field.
  LPR_4G_MSG rec = LayOverRead(m_read, shown,
                               {KEPT_FIELD(IDC_4G_TYPE, LPR_4G_MSG, type), KEPT_FIELD(IDC_4G_USER, LPR_4G_MSG, user),
                                KEPT_FIELD(IDC_4G_PASSWORD, LPR_4G_MSG, password),
                                KEPT_FIELD(IDC_4G_DEFAULT_LOGIN, LPR_4G_MSG, useDefaultLogin),
                                KEPT_FIELD(IDC_4G_ASYNCMAP, LPR_4G_MSG, defaultAsyncmap),
                                KEPT_FIELD(IDC_4G_START, LPR_4G_MSG, start),
                                KEPT_FIELD(IDC_4G_AUTOCONNECT, LPR_4G_MSG, autoConnect)});
  // The connection state and the modem's address are the camera's own:
  // sent as zero.
  rec.connected = 0;
  std::memset(rec.ip, 0, sizeof(rec.ip));
  // Report is told the save succeeded only when the set call returns 1.
  Report(JxLPRClient_Set4GMsg(Handle(), &rec) == 1, kSave4G);
}
