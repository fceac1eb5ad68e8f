/*
 * Runs the login dialog that opens the camera connection for the host program. It starts with the
 * user, that user's remembered password and the last address from the user settings file, and
 * marks the stream button stored in the config file. The search button starts a device search
 * whose thread callback only adds to m_found; a one-shot one-second timer stops the search and
 * lists the sorted entries. OK, or releasing Enter, checks the fields and opens the connection. On
 * success it saves the settings and ends with IDOK, leaving m_nHandle and m_strAddress for the
 * caller. A 10 ms timer moves the window while a press outside the input controls is held.
 */
#include "LoadDevice.h"

#include <cstring>

#include "InstallFolder.h"
#include "Settings.h"
#include "LoginForm.h"
#include "TextHelpers.h"
#include "res/resource.h"
#include "win32ui/Common.h"

namespace {

const wchar_t kCaptionPrompt[] = L"提示";
const wchar_t kCaptionMain[] = L"高清车牌识别摄像机";

constexpr UINT_PTR kTimerSearch = 100;  // one shot: the search ends
constexpr UINT kSearchMs = 1000;
constexpr UINT_PTR kTimerDrag = 101;
constexpr UINT kDragMs = 10;

// A search entry of this many characters or more is listed empty.
constexpr size_t kMaxEntryChars = 49;

}  // namespace

CLoadDevice::CLoadDevice() : ui::Dialog(IDD_LOADDEVICE), m_brushBk(::CreateSolidBrush(ui::kPageBackground)) {}

CLoadDevice::~CLoadDevice() {
  // A search still running when the dialog goes must not call into it.
  if (m_hFind) JxLPRClient_StopFindDevice(m_hFind);
  m_hFind = 0;
}

void CLoadDevice::DoDataExchange(ui::DataExchange& dx) {
  dx.Control(IDC_COMBO_DEVICE_IP, m_cbAddress);
  dx.Text(IDC_EDIT_USER, m_strUser);
  dx.Text(IDC_EDIT_PASSWORD, m_strPassword);
  dx.Check(IDC_CHECK_REMEMBER, m_nRemember);
}

BOOL CLoadDevice::OnInitDialog() {
  ModifyStyle(0, WS_MINIMIZEBOX);
  ModifyStyleEx(0, WS_EX_APPWINDOW);
  SetWindowText(kCaptionMain);

  // The user and the password remembered for that user.
  std::wstring user;
  if (ReadProfileText(UserIniPath(), kKeyUser, 49, user)) {
    m_strUser = user;
    m_strPassword = ReadRememberedPassword(user);
  }
  // The remember box is checked exactly when a non-empty password was remembered for a stored
  // user; with no stored user the password stays empty and the box stays unchecked.
  m_nRemember = m_strPassword.empty() ? BST_UNCHECKED : BST_CHECKED;
  BOOL focusDefault = ui::Dialog::OnInitDialog();  // binds the controls, fills the boxes

  // The last address is the only entry of the list.
  std::wstring lastIP;
  // The list is filled only after the base OnInitDialog has bound m_cbAddress to its control.
  if (ReadProfileText(UserIniPath(), kKeyLastIP, 199, lastIP)) {
    m_cbAddress.AddString(lastIP.c_str());
    m_cbAddress.SetCurSel(0);
  }

  m_btnOK.SubclassDlgItem(IDOK, m_hWnd);
  m_btnExit.SubclassDlgItem(IDCANCEL, m_hWnd);
  m_btnSearch.SubclassDlgItem(IDC_BTN_SEARCH, m_hWnd);
  m_btnMainStream.SubclassDlgItem(IDC_BTN_MAIN_STREAM, m_hWnd);
  m_btnSubStream.SubclassDlgItem(IDC_BTN_SUB_STREAM, m_hWnd);
  m_btnSearch.SetIcon(IDI_SEARCH, IDI_SEARCH, 16, 16);
  for (ui::ColorButton* b : {&m_btnOK, &m_btnExit}) {
    for (auto c : {ui::ColorButton::BkIn, ui::ColorButton::BkOut, ui::ColorButton::BkFocus})
      b->SetColor(c, RGB(203, 228, 255));
    for (auto c : {ui::ColorButton::FgIn, ui::ColorButton::FgOut, ui::ColorButton::FgFocus})
      b->SetColor(c, RGB(0, 0, 0));
  }
  m_bmpBackground.Reset(static_cast<HBITMAP>(::LoadImageW(
      ui::ModuleInstance(), MAKEINTRESOURCEW(IDB_LOGIN_BACKGROUND), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));

  m_btnMainStream.SetWindowText(L"主码流");
  m_btnSubStream.SetWindowText(L"子码流");
  const std::wstring configIni = ConfigIniPath();
  std::wstring ratio;
  // A stored "D1" selects the sub stream and any other stored value the main stream; with nothing
  // stored, neither button is coloured and nothing is written.
  if (ReadProfileText(configIni, kKeyResolutionRatio, 63, ratio)) SelectStream(ratio == L"D1");

  SetTimer(kTimerDrag, kDragMs);

  std::wstring log;
  // Logging is switched on only when the config value is exactly "Open".
  if (ReadProfileText(configIni, kKeyLog, 23, log) && log == L"Open") JxLPRClient_OpenLog(1);
  return focusDefault;
}

// Colours the pair and stores the choice; OnOK takes the port from the stored ratio, not from the
// buttons.
void CLoadDevice::SelectStream(bool subStream) {
  ColorStreamButtons(m_btnMainStream, m_btnSubStream, subStream);
  WriteStreamChoice(subStream);
}

bool CLoadDevice::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_BTN_MAIN_STREAM:
    case IDC_BTN_SUB_STREAM:
      SelectStream(id == IDC_BTN_SUB_STREAM);
      return true;
    case IDC_BTN_SEARCH:
      StartSearch();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- search

void CLoadDevice::StartSearch() {
  // m_bSearching stays set until FinishSearch, so clicks during the one-second search are ignored;
  // the box and m_found are emptied so no earlier entries mix in.
  if (m_bSearching) return;  // one search at a time
  m_cbAddress.ResetContent();
  m_found.Clear();
  m_hFind = JxLPRClient_StartFindDevice(&CLoadDevice::OnDeviceFound, this);
  m_bSearching = true;
  SetTimer(kTimerSearch, kSearchMs);
}

void JXLPR_CALL CLoadDevice::OnDeviceFound(const LPR_DEVICE_NET_INFO* device, void* user) {
  // A search thread: only the entry set is touched (it has its own lock).
  if (!device || !user) return;
  // Runs on a search thread while the UI thread may be reading m_found, so only the set's own
  // locked Add is used.
  static_cast<CLoadDevice*>(user)->m_found.Add(*device);
}

void CLoadDevice::FinishSearch() {
  KillTimer(kTimerSearch);
  // When the stop returns no search thread calls back any more.
  if (m_hFind) JxLPRClient_StopFindDevice(m_hFind);
  m_hFind = 0;
  // The entries are read only after the stop, so none can arrive after the list is built.
  const std::vector<std::string> entries = m_found.Sorted();
  m_cbAddress.ResetContent();
  for (const std::string& entry : entries) {
    std::wstring text = AnsiToWideString(entry.c_str());
    if (text.size() >= kMaxEntryChars) text.clear();
    m_cbAddress.AddString(text.c_str());
  }
  m_bSearching = false;
  // With no entries the box stays empty; the last address it held was removed when the search
  // started.
  if (!entries.empty()) {
    m_cbAddress.SetCurSel(0);
    m_cbAddress.SendMessage(CB_SHOWDROPDOWN, TRUE);
  }
}

void CLoadDevice::OnTimer(UINT_PTR id) {
  if (id == kTimerSearch) {
    FinishSearch();
    return;
  }
  if (id == kTimerDrag) {
    if (!m_bDragging) return;
    POINT pt{};
    ::GetCursorPos(&pt);
    // The window keeps its offset from the press: a press at (500,300) on a window at left 400,
    // top 200, with the cursor now at (520,310), moves the window to (420,210).
    const int dx = pt.x - m_ptDragStart.x, dy = pt.y - m_ptDragStart.y;
    ::SetWindowPos(m_hWnd, nullptr, m_rcDragStart.left + dx, m_rcDragStart.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  ui::Dialog::OnTimer(id);
}

void CLoadDevice::OnDestroy() {
  KillTimer(kTimerDrag);
  KillTimer(kTimerSearch);
  // m_hFind is reset after the stop, so the destructor's own stop does not run again for the same
  // search.
  if (m_hFind) JxLPRClient_StopFindDevice(m_hFind);
  m_hFind = 0;
  m_bSearching = false;
  ui::Dialog::OnDestroy();
}

// ---------------------------------------------------------------- login

void CLoadDevice::OnOK() {
  UpdateData(TRUE);
  if (!CredentialsFit(m_strUser, m_strPassword)) {
    MessageBox(L"用户名或密码不能大于30个字节！", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::wstring boxText = ui::GetWindowTextString(m_cbAddress.m_hWnd);
  // Only the address part is checked and used to connect; the whole box text is what SaveSettings
  // stores as the last address.
  const std::wstring address = LoginAddressPart(boxText);
  if (const wchar_t* refusal = LoginAddressRefusal(address)) {
    MessageBox(refusal, kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Each narrow copy gets its buffer size, so at most 49 characters and the terminator fit.
  char ip[50], user[50], password[50];
  LoginText(ip, sizeof(ip), address);
  LoginText(user, sizeof(user), m_strUser);
  LoginText(password, sizeof(password), m_strPassword);

  std::wstring ratio;
  const bool ratioStored = ReadProfileText(ConfigIniPath(), kKeyResolutionRatio, 63, ratio);
  // The port depends on whether a ratio is stored and on its value.
  const int port = LoginStreamPort(ratioStored, ratio);

  JxLPRLoadInfo(user, password);
  // Type 0: the connection carries video, which the control's live page shows.
  m_nHandle = JxLPRClient_OpenEx_Type(ip, port, user, password, 0);
  ::SecureZeroMemory(password, sizeof(password));
  // Handles below 1 are failures. When LoginFailureText gives no text, nothing is shown, and the
  // dialog stays open either way.
  if (m_nHandle < 1) {
    if (const wchar_t* text = LoginFailureText(m_nHandle)) MessageBox(text, kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Settings are written only after a successful open.
  SaveSettings(boxText);
  m_strAddress = address;
  EndDialog(IDOK);
}

void CLoadDevice::SaveSettings(const std::wstring& boxText) {
  // A fresh install has no data folder yet; the settings files live there.
  const std::wstring folder = GetInstallFolder();
  if (!folder.empty()) ::CreateDirectoryW((folder + L"data").c_str(), nullptr);
  const std::wstring userIni = UserIniPath();
  WriteProfileText(userIni, kKeyLastIP, boxText);
  // The same shortened name is stored as the user and used as the key of the remembered password.
  const std::wstring user = m_strUser.substr(0, 99);
  WriteProfileText(userIni, kKeyUser, user);
  // An unchecked box stores an empty password, so the next start shows the box unchecked.
  WriteRememberedPassword(user, m_nRemember == BST_CHECKED ? m_strPassword : std::wstring());
}

// ---------------------------------------------------------------- keys and mouse

bool CLoadDevice::PressStartsDrag(POINT screenPt) const {
  // A press starts a drag unless it falls on one of these controls; a control that cannot be found
  // is skipped.
  static const int kControls[] = {IDC_COMBO_DEVICE_IP, IDC_EDIT_USER, IDC_EDIT_PASSWORD,
                                  IDOK,                IDCANCEL,      IDC_BTN_SEARCH};
  for (int id : kControls) {
    RECT rc{};
    HWND item = GetDlgItem(id);
    if (item && ::GetWindowRect(item, &rc) && ::PtInRect(&rc, screenPt)) return false;
  }
  return true;
}

BOOL CLoadDevice::PreTranslateMessage(MSG* msg) {
  // Messages for windows outside this dialog are left alone.
  if (!m_hWnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
      // Neither Enter nor Esc closes the dialog; the release of Enter logs in.
      if (msg->wParam == VK_RETURN) {
        m_bEnterDown = true;
        return TRUE;
      }
      if (msg->wParam == VK_ESCAPE) return TRUE;
      break;
    case WM_KEYUP:
      // Only an Enter pressed in this dialog: the release of the Enter that
      // closed a message box must not start the next login.
      if (msg->wParam == VK_RETURN && m_bEnterDown) {
        m_bEnterDown = false;
        OnOK();
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN: {
      POINT pt{};
      ::GetCursorPos(&pt);
      // GetCursorPos and GetWindowRect both give screen coordinates, which is what OnTimer's
      // offset needs.
      if (PressStartsDrag(pt)) {
        m_bDragging = true;
        m_ptDragStart = pt;
        ::GetWindowRect(m_hWnd, &m_rcDragStart);
      }
      break;
    }
    case WM_LBUTTONUP:
      m_bDragging = false;
      break;
    default:
      break;
  }
  return ui::Dialog::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- painting

HBRUSH CLoadDevice::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  // Static text is drawn transparently over the same page colour as the dialog brush.
  if (type == CTLCOLOR_DLG) return m_brushBk;
  if (type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetBkColor(dc, ui::kPageBackground);
    return m_brushBk;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

BOOL CLoadDevice::OnEraseBkgnd(HDC dc) {
  RECT rc = GetClientRect();
  ::FillRect(dc, &rc, m_brushBk);
  // Returning TRUE marks the background as erased, so it is not erased again before OnPaint draws
  // the bitmap.
  return TRUE;
}

void CLoadDevice::OnPaint() { PaintLoginBackground(m_hWnd, m_bmpBackground); }
