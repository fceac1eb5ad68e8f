/*
 * Login page: fills the form from the stored user and remembered password, lays the fields out
 * around the page centre, and on OK opens the main stream of the address the owning control holds.
 * A successful open saves the settings and hands the handle to the owner. A refusal or a network
 * failure keeps the page open and shows a message.
 */
#include "LoadDevice.h"

#include <cstring>

#include "JxLPRSDK.h"
#include "KestrelCtrl.h"
#include "Settings.h"
#include "LoginForm.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "../res/resource.h"
#include "win32ui/Common.h"

namespace {

const wchar_t kCaptionPrompt[] = L"提示";

}  // namespace

CLoadDevice::CLoadDevice() : ui::Page(IDD_LOADDEVICE) {}

void CLoadDevice::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_EDIT_USER, m_strUser);
  dx.Text(IDC_EDIT_PASSWORD, m_strPassword);
  dx.Check(IDC_CHECK_REMEMBER, m_nRemember);
}

BOOL CLoadDevice::OnInitDialog() {
  // The last user and the password remembered for that user.
  std::wstring user;
  if (ReadProfileText(UserIniPath(), kKeyUser, 49, user)) {
    m_strUser = user;
    m_strPassword = ReadRememberedPassword(user);
    // The remember box starts checked only when a non-empty password was stored for that user;
    // without a stored user both fields stay empty.
    m_nRemember = m_strPassword.empty() ? BST_UNCHECKED : BST_CHECKED;
  } else {
    m_nRemember = BST_UNCHECKED;
  }

  m_btnOK.SubclassDlgItem(IDOK, m_hWnd);
  m_btnCancel.SubclassDlgItem(IDCANCEL, m_hWnd);
  m_btnSubStream.SubclassDlgItem(IDC_BTN_SUB_STREAM, m_hWnd);
  m_btnMainStream.SubclassDlgItem(IDC_BTN_MAIN_STREAM, m_hWnd);
  SetButtonColors(m_btnOK);
  SetButtonColors(m_btnCancel);
  // This white brush paints both the page and its static texts in OnCtlColor.
  m_brushWhite.Reset(::CreateSolidBrush(RGB(255, 255, 255)));
  m_bmpBackground.Reset(static_cast<HBITMAP>(::LoadImageW(
      ui::ModuleInstance(), MAKEINTRESOURCEW(IDB_LOGIN_BACKGROUND), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));

  const std::wstring configIni = ConfigIniPath();
  std::wstring log;
  // The library log is opened only when the Log setting is exactly "Open".
  if (ReadProfileText(configIni, kKeyLog, 23, log) && log == L"Open") JxLPRClient_OpenLog(1);

  m_btnSubStream.SetWindowText(L"子码流");
  m_btnMainStream.SetWindowText(L"主码流");
  std::wstring ratio;
  // Without a stored ratio neither button is marked; "D1" marks the sub-stream, any other text the
  // main one, and the choice is written back.
  if (ReadProfileText(configIni, kKeyResolutionRatio, 63, ratio)) SelectStream(ratio == L"D1");

  LayoutControls();
  return ui::Page::OnInitDialog();
}

void CLoadDevice::LayoutControls() {
  // The form sits below the header of the background, centred.
  RECT rc = GetClientRect();
  // Offsets are relative to the horizontal centre, so the form spans from 160 pixels left of it to
  // 160 right of it.
  const int cx = (rc.right - rc.left) / 2;
  auto place = [&](int id, int x, int y, int w, int h) { ::MoveWindow(GetDlgItem(id), cx + x, y, w, h, TRUE); };
  place(IDC_STATIC_DEVICE_IP, -160, 134, 80, 24);
  place(IDC_COMBO_DEVICE_IP, -80, 130, 240, 200);
  place(IDC_STATIC_USER, -160, 184, 80, 24);
  place(IDC_EDIT_USER, -80, 180, 240, 28);
  place(IDC_STATIC_PASSWORD, -160, 230, 80, 24);
  place(IDC_EDIT_PASSWORD, -80, 226, 240, 28);
  place(IDC_CHECK_REMEMBER, -80, 266, 140, 24);
  place(IDOK, -80, 304, 240, 36);
}

void CLoadDevice::SelectStream(bool subStream) {
  ColorStreamButtons(m_btnMainStream, m_btnSubStream, subStream);
  WriteStreamChoice(subStream);
}

bool CLoadDevice::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only button clicks on the two stream buttons are handled; everything else returns false for
  // the base class.
  if (code != BN_CLICKED) return false;
  if (id == IDC_BTN_SUB_STREAM || id == IDC_BTN_MAIN_STREAM) {
    SelectStream(id == IDC_BTN_SUB_STREAM);
    return true;
  }
  return false;
}

void CLoadDevice::OnOK() {
  // Pulls the edit and check contents into the members before they are checked and sent.
  UpdateData(TRUE);
  // A character the camera's code page lacks would send the text empty.
  if (!HasAnsiForm(m_strUser) || !HasAnsiForm(m_strPassword)) {
    MessageBox(kTextWithoutAnsiForm, kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  char user[50], password[50];
  LoginText(user, sizeof(user), m_strUser);
  LoginText(password, sizeof(password), m_strPassword);
  JxLPRLoadInfo(user, password);
  ::SecureZeroMemory(password, sizeof(password));

  // The address the container gave last (at most 19 characters, empty when
  // it gave none or one that is not an address).
  memset(m_szAddress, 0, sizeof(m_szAddress));
  // At most 19 bytes are copied into the zeroed 100-byte buffer, so the address stays terminated.
  if (m_pOwner) {
    const char* address = m_pOwner->ConnectAddressAnsi();
    memcpy(m_szAddress, address, strnlen(address, 19));
  }
  // The login always opens the main stream; the live page shows it.
  m_nHandle = m_szAddress[0] ? JxLPRClient_OpenEx(m_szAddress, LPR_RTSP_PORT_MAIN, nullptr, nullptr) : 0;
  // Any handle of 1 or more is success; the owner then swaps this page for the main window and
  // takes the handle over.
  if (m_nHandle >= 1) {
    // The name the camera got: a longer text went out empty.
    m_strLoginUser = m_strUser.size() <= kMaxLoginChars ? m_strUser : std::wstring();
    SaveSettings();
    if (m_pOwner) m_pOwner->OnLoginOK(m_nHandle);
    EndDialog(IDOK);
    return;
  }
  // A negative result is a refusal of the credentials, so only the password is cleared; 0,
  // including when no address was given, is reported as a network failure.
  if (m_nHandle < 0) {
    MessageBox(L"账号或密码错误！", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    m_strPassword.clear();
    SetDlgItemText(IDC_EDIT_PASSWORD, L"");
    return;
  }
  MessageBox(L"网络连接失败！", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
}

void CLoadDevice::SaveSettings() {
  const std::wstring userIni = UserIniPath();
  WriteProfileText(userIni, kKeyLastIP, AnsiToWideString(m_szAddress));
  // The stored user is cut to 99 characters; an unchecked remember box stores an empty password,
  // clearing any remembered one.
  const std::wstring user = m_strUser.substr(0, 99);
  WriteProfileText(userIni, kKeyUser, user);
  WriteRememberedPassword(user, m_nRemember == BST_CHECKED ? m_strPassword : std::wstring());
}

HBRUSH CLoadDevice::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  // The page background and transparent static texts share the white brush; other control types
  // get the base colours.
  if (type == CTLCOLOR_DLG) return m_brushWhite;
  if (type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetBkColor(dc, RGB(255, 255, 255));
    return m_brushWhite;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

void CLoadDevice::OnPaint() { PaintLoginBackground(m_hWnd, m_bmpBackground); }
