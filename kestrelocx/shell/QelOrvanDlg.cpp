#include "QelOrvanDlg.h"

#include <climits>
#include <cstring>
#include <cwctype>
#include <vector>

#include "KestrelCtrl.h"
#include "KestrelOcxApi.h"
#include "Messages.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "Widgets.h"
#include "../res/resource.h"
#include "win32ui/Common.h"

namespace {

constexpr UINT_PTR kTimerFrameRate = 2;
constexpr UINT_PTR kTimerFirmware = 15;

// Pixel layout: the navigation bar at the top, the pages below it and the
// status bar in the last 30 pixels.
constexpr int kNavBarHeight = 70;
constexpr int kStatusBarHeight = 30;

const COLORREF kNavButtonColor = RGB(0x1F, 0x58, 0xA0);

// Theme messages that would draw a caption over the navigation bar.
constexpr UINT kMsgNcUahDrawCaption = 0xAE;
constexpr UINT kMsgNcUahDrawFrame = 0xAF;
constexpr UINT kMsgUpdateUiState = 0x125;

const wchar_t kNeedDevice[] = L"请先连接一台设备！";
const wchar_t kCaptionPrompt[] = L"提示";

struct NavButton {
  int id;
  UINT iconHot;
  UINT iconNormal;
};
const NavButton kNavButtons[] = {
    {IDC_BTN_NAV_LIVE, IDI_NAV_LIVE_HOT, IDI_NAV_LIVE},
    {IDC_BTN_NAV_CONFIG, IDI_NAV_CONFIG_HOT, IDI_NAV_CONFIG},
    {IDC_BTN_NAV_INSIGHT, IDI_NAV_INSIGHT_HOT, IDI_NAV_INSIGHT},
    {IDC_BTN_NAV_MAINTAIN, IDI_NAV_MAINTAIN_HOT, IDI_NAV_MAINTAIN},
    {IDC_BTN_NAV_INOUT, IDI_NAV_INOUT_HOT, IDI_NAV_INOUT},
};

// One background or text colour for all three states of a button.
void SetBackColor(ui::ColorButton& button, COLORREF color) {
  for (auto c : {ui::ColorButton::BkIn, ui::ColorButton::BkOut, ui::ColorButton::BkFocus})
    button.SetColor(c, color, false);
}
void SetForeColor(ui::ColorButton& button, COLORREF color) {
  for (auto c : {ui::ColorButton::FgIn, ui::ColorButton::FgOut, ui::ColorButton::FgFocus})
    button.SetColor(c, color, false);
}

bool IsSteadyRateModel(const char* model) {
  return strcmp(model, "R9040A") == 0 || strcmp(model, "R9060D") == 0 || strcmp(model, "R9040MD") == 0;
}

}  // namespace

// ---------------------------------------------------------------- rules

std::string NormalizeModelName(const char* model, size_t size) {
  const std::string text(model, strnlen(model, size));
  if (text == "R9040" || text == "KP330") return "R9040";
  if (text == "R9040D" || text == "KP3308") return "R9040D";
  if (text == "R9040A" || text == "R9040MD" || text == "R9060D") return text;
  return "R9040";
}

int VersionNumberAfter(const std::wstring& version, const wchar_t* marker) {
  size_t pos = version.find(marker);
  size_t i = pos == std::wstring::npos ? 1 : pos + 2;
  while (i < version.size() && std::iswspace(version[i])) ++i;
  bool negative = false;
  if (i < version.size() && (version[i] == L'+' || version[i] == L'-')) {
    negative = version[i] == L'-';
    ++i;
  }
  long long value = 0;
  for (; i < version.size() && version[i] >= L'0' && version[i] <= L'9'; ++i) {
    value = value * 10 + (version[i] - L'0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

FirmwareVerdict CheckFirmware(const char* model, size_t modelSize, const char* version, size_t versionSize) {
  FirmwareVerdict v;
  v.modelName = NormalizeModelName(model, modelSize);
  const std::wstring text = AnsiToWideString(std::string(version, strnlen(version, versionSize)).c_str());
  if (v.modelName == "R9040D") {
    v.letter = L'B';
    v.number = VersionNumberAfter(text, L".B");
    v.tooOld = v.number < 112;
  } else if (v.modelName == "R9040A" || v.modelName == "R9060D" || v.modelName == "R9040MD") {
    v.letter = L'S';
    v.number = VersionNumberAfter(text, L".S");
    v.tooOld = v.number < (v.modelName == "R9040MD" ? 130 : 112);
  } else {
    // The R9040 family has two firmware lines: ".A" from 216 on and ".S"
    // from 130 on. A camera on either line at or above its threshold
    // passes; the ".S" number does not count when ".A" stands at position 6
    // or later (the ".S" then belongs to another part of the text).
    v.letter = L'A';
    v.number = VersionNumberAfter(text, L".A");
    size_t posA = text.find(L".A");
    int s = posA != std::wstring::npos && posA >= 6 ? 0 : VersionNumberAfter(text, L".S");
    v.tooOld = v.number < 216 && s < 130;
  }
  return v;
}

std::wstring FirmwareNotice(wchar_t letter, int number) {
  return ui::Format(
      L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！\r\n\r\n           "
      L"(当前客户端软件版本为(V%s)，相机软件版本为(%c%d))",
      KESTREL_CLIENT_VERSION, letter, number);
}

std::wstring StatusLineText(const std::wstring& text) {
  std::wstring line = L"提示：" + text;
  const size_t width = text.size() < 16 ? 130 : 100;
  if (line.size() < width) line.append(width - line.size(), L' ');
  return line;
}

int ShownFrameRate(const char* model, int realRate, uint64_t& tick) {
  if (!IsSteadyRateModel(model)) return realRate;
  int shown = tick % 5 != 0 && realRate > 0 ? 25 : 24;
  ++tick;
  return shown;
}

// ---------------------------------------------------------------- window

CQelOrvanDlg::CQelOrvanDlg() : ui::Dialog(IDD_QELORVAN_DIALOG), m_brushBk(::CreateSolidBrush(ui::kPageBackground)) {}

CQelOrvanDlg::~CQelOrvanDlg() = default;

void CQelOrvanDlg::NavBar::OnPaint() {
  ui::PaintDC dc(m_hWnd);
  RECT rc = GetClientRect();
  if (!m_hBitmap) return;
  BITMAP bm{};
  ::GetObjectW(m_hBitmap, sizeof(bm), &bm);
  ui::MemoryDC mem(dc);
  mem.SelectBitmap(m_hBitmap);
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
}

BOOL CQelOrvanDlg::OnInitDialog() {
  // The caption images of the skin; the window draws no caption.
  CSkinCache& skins = CSkinCache::GetInstance();
  for (const wchar_t* name : {L"dlg_minimize_button.png", L"dlg_close_btn.png", L"DialogBkg.png"})
    skins.GetImage(name);

  CStatusSender::GetInstance().SetMainWindow(m_hWnd);
  m_bmpNavBar.Reset(static_cast<HBITMAP>(
      ::LoadImageW(ui::ModuleInstance(), MAKEINTRESOURCEW(IDB_NAVBAR), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  skins.SetFolder(GetInstallFolder() + L"data\\Skins\\Default\\");

  m_navBar.SubclassDlgItem(IDC_STATIC_NAVBAR, m_hWnd);
  m_navBar.m_hBitmap = m_bmpNavBar;
  ui::ColorButton* buttons[] = {&m_btnLive,  &m_btnConfig,   &m_btnInsight, &m_btnMaintain,
                                &m_btnInOut, &m_btnClose,    &m_btnMinimize, &m_btnLogout};
  const int buttonIds[] = {IDC_BTN_NAV_LIVE,  IDC_BTN_NAV_CONFIG,   IDC_BTN_NAV_INSIGHT, IDC_BTN_NAV_MAINTAIN,
                           IDC_BTN_NAV_INOUT, IDC_BTN_CLOSE_CLIENT, IDC_BTN_MINIMIZE,    IDC_BTN_LOGOUT};
  for (size_t i = 0; i < 8; ++i) {
    buttons[i]->SubclassDlgItem(buttonIds[i], m_hWnd);
    SetBackColor(*buttons[i], kNavButtonColor);
    SetForeColor(*buttons[i], RGB(255, 255, 255));
    buttons[i]->DrawBorder(false, false);
  }
  m_lblAddress.SubclassDlgItem(IDC_BTN_CURRENT_IP, m_hWnd);
  m_lblState.SubclassDlgItem(IDC_BTN_CONNECT_STATE, m_hWnd);
  m_lblFrameRate.SubclassDlgItem(IDC_BTN_FRAME_RATE, m_hWnd);
  m_lblStatus.SubclassDlgItem(IDC_BTN_STATUS_LINE, m_hWnd);
  for (ui::ColorButton* label : {&m_lblAddress, &m_lblState, &m_lblFrameRate, &m_lblStatus}) {
    label->DrawBorder(false, false);
    label->SetKeepColorsWhenDisabled(true);
    SetBackColor(*label, ui::kPageBackground);
    label->EnableWindow(FALSE);
  }
  LayoutControls();
  // The buttons of host-login mode appear with a host-login connection.
  for (int id : {IDC_BTN_MINIMIZE, IDC_BTN_CLOSE_CLIENT, IDC_BTN_LOGOUT}) ShowItem(id, false);

  // The pages, each at the same place below the navigation bar.
  RECT rc = GetClientRect();
  RECT pageRect{rc.left, rc.top + kNavBarHeight, rc.right, rc.top + kNavBarHeight + (rc.bottom - rc.top) - 100};
  m_dlgBaseCfg.SetMainWindow(m_hWnd);
  m_dlgBaseCfg.Create(m_hWnd, pageRect);
  m_dlgInOutput.SetMainWindow(m_hWnd);
  m_dlgInOutput.Create(m_hWnd, pageRect);
  m_dlgLive.SetMainWindow(m_hWnd);
  m_dlgLive.Create(m_hWnd, pageRect);
  m_dlgInsight.SetMainWindow(m_hWnd);
  m_dlgInsight.Create(m_hWnd, pageRect);
  m_dlgMaintain.SetMainWindow(m_hWnd);
  m_dlgMaintain.Create(m_hWnd, pageRect);
  m_dlgLive.ShowWindow(SW_SHOW);
  m_pCurrentPage = &m_dlgLive;
  m_nConnected = 0;

  SetTimer(kTimerFrameRate, 3000);
  SetNavigationIcons(0);
  return ui::Dialog::OnInitDialog();
}

void CQelOrvanDlg::LayoutControls() {
  RECT rc = GetClientRect();
  const int w = rc.right, h = rc.bottom;
  m_navBar.MoveWindow(0, 0, w, kNavBarHeight);
  int x = 16;
  for (const NavButton& b : kNavButtons) {
    ::MoveWindow(GetDlgItem(b.id), x, 3, 76, 64, TRUE);
    x += 80;
  }
  m_btnClose.MoveWindow(w - 44, 17, 36, 36);
  m_btnMinimize.MoveWindow(w - 84, 17, 36, 36);
  m_btnLogout.MoveWindow(w - 170, 21, 72, 28);
  const int y = h - kStatusBarHeight + 2, lh = kStatusBarHeight - 4;
  m_lblAddress.MoveWindow(4, y, 220, lh);
  m_lblState.MoveWindow(228, y, 130, lh);
  m_lblFrameRate.MoveWindow(362, y, 100, lh);
  m_lblStatus.MoveWindow(466, y, w > 470 ? w - 470 : 0, lh);
}

// The pages between the navigation bar and the status bar; called again
// whenever the client area changes (the top strip shortens it), so that the
// status bar stays fully visible.
void CQelOrvanDlg::LayoutPages() {
  RECT rc = GetClientRect();
  const int h = rc.bottom - rc.top - 100;
  for (ui::Window* page : {static_cast<ui::Window*>(&m_dlgLive), static_cast<ui::Window*>(&m_dlgBaseCfg),
                           static_cast<ui::Window*>(&m_dlgInsight), static_cast<ui::Window*>(&m_dlgMaintain),
                           static_cast<ui::Window*>(&m_dlgInOutput)})
    if (page->m_hWnd) page->MoveWindow(rc.left, rc.top + kNavBarHeight, rc.right - rc.left, h > 0 ? h : 0);
}

void CQelOrvanDlg::OnSize(UINT type, int cx, int cy) {
  Default();
  LayoutControls();
  LayoutPages();
}

// The strip above the client area shows the navigation bar's picture.
void CQelOrvanDlg::PaintTopStrip() {
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc) return;
  RECT rw;
  ::GetWindowRect(m_hWnd, &rw);
  const int w = rw.right - rw.left;
  if (m_bmpNavBar) {
    BITMAP bm{};
    ::GetObjectW(m_bmpNavBar, sizeof(bm), &bm);
    ui::MemoryDC mem(dc);
    mem.SelectBitmap(m_bmpNavBar);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, 0, 0, w, kNavBarHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  } else {
    RECT strip = {0, 0, w, kNavBarHeight};
    ::FillRect(dc, &strip, m_brushBk);
  }
  ::ReleaseDC(m_hWnd, dc);
}

void CQelOrvanDlg::SetNavigationIcons(int pressedId) {
  ui::ColorButton* buttons[] = {&m_btnLive, &m_btnConfig, &m_btnInsight, &m_btnMaintain, &m_btnInOut};
  for (size_t i = 0; i < 5; ++i) {
    const NavButton& b = kNavButtons[i];
    buttons[i]->SetIcon(b.iconHot, b.id == pressedId ? b.iconHot : b.iconNormal, 64, 64);
  }
  if (m_pHostLogin) {
    m_btnMinimize.SetIcon(IDI_NAV_MINIMIZE, IDI_NAV_MINIMIZE, 32, 32);
    m_btnClose.SetIcon(IDI_NAV_CLOSE, IDI_NAV_CLOSE, 32, 32);
  }
}

void CQelOrvanDlg::StyleLabel(ui::ColorButton& label) {
  SetBackColor(label, RGB(255, 255, 255));
  SetForeColor(label, RGB(0, 0, 0));
  label.Invalidate();
}

void CQelOrvanDlg::SetStateLabel(const wchar_t* text) { m_lblState.SetWindowText(text); }

void CQelOrvanDlg::SetConnection(int handle, const std::wstring& address, CKestrelCtrl* hostControl) {
  if (!m_hWnd) return;
  // A window holds one connection: one that it or its live page still
  // holds is stopped before another takes its place.
  const int held = m_dlgLive.Handle() > 0 ? m_dlgLive.Handle() : m_nHandle;
  if (held > 0 && held != handle) StopConnection();
  // Nothing of the camera before is known of this one until it is read: a
  // firmware check that cannot read the device information leaves no model.
  ForgetCamera();
  ResetPagesForNewConnection();

  SetTimer(kTimerFirmware, 35);
  m_nReopenReport = 0;
  m_nHandle = handle;
  g_strDeviceIP = address;
  m_dlgLive.SetConnection(handle, address);
  m_dlgLive.OpenVideo();

  m_lblAddress.SetWindowText(L"当前IP:" + address + std::wstring(10, L' '));
  SetStateLabel(L"连接状态：正常    ");
  for (ui::ColorButton* label : {&m_lblAddress, &m_lblState, &m_lblFrameRate, &m_lblStatus}) StyleLabel(*label);

  m_pHostLogin = hostControl;
  SetNavigationIcons(IDC_BTN_NAV_LIVE);
  for (int id : {IDC_BTN_MINIMIZE, IDC_BTN_CLOSE_CLIENT, IDC_BTN_LOGOUT}) ShowItem(id, hostControl != nullptr);
  if (hostControl) {
    SetForeColor(m_btnLogout, RGB(255, 255, 255));
    m_btnLogout.Invalidate();
  }
  SetUpPictureRoot();
}

void CQelOrvanDlg::SetUpPictureRoot() {
  m_strInstallFolder = GetInstallFolder();
  g_strInstallFolder = m_strInstallFolder;
  const std::wstring userIni = UserIniPath();
  std::wstring root;
  if (ReadProfileText(userIni, kKeySavePath, 1023, root) && root.size() >= 2) {
    g_strPictureRoot = root;
    CreateDirectoryTree(root);
    return;
  }
  g_strPictureRoot = L"C:\\PictureSave";
  CreateDirectoryTree(g_strPictureRoot);
  WriteProfileText(userIni, kKeySavePath, g_strPictureRoot);
}

void CQelOrvanDlg::ConnectTo(const unsigned char* requestBytes) {
  LPR_DEVICE_NET_INFO request;
  memcpy(&request, requestBytes, sizeof(request));
  const std::string ip(request.ip, strnlen(request.ip, sizeof(request.ip)));
  const std::wstring address = AnsiToWideString(ip.c_str());
  // A window holds one connection: the one it holds, live or lost, ends
  // before the chosen camera is asked, so that a failure leaves none.
  const bool held = m_nHandle > 0 || m_dlgLive.Handle() > 0;
  StopConnection();
  memcpy(m_DeviceInfo.request, requestBytes, kDeviceNetInfoSize);
  const int handle =
      IsIPv4Text(address) ? JxLPRClient_OpenEx_Type(ip.c_str(), LPR_RTSP_PORT_MAIN, nullptr, nullptr, 0) : 0;
  if (handle < 1) {
    m_DeviceInfo = CURRENT_DEVICE_INFO{};
    if (held) SetStateLabel(L"连接状态：断开    ");
    if (m_dlgCntDevice.IsOpen()) m_dlgCntDevice.PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
    return;
  }
  SetConnection(handle, address, m_pHostLogin);
}

// The connection the window holds is the live page's; when the live page
// has ended it at a failure whose report is still on its way, it is the
// window's own copy until that report arrives.
bool CQelOrvanDlg::IsHeldConnection(int handle) const {
  const int held = m_dlgLive.Handle() > 0 ? m_dlgLive.Handle() : m_nHandle;
  return handle > 0 && handle == held;
}

void CQelOrvanDlg::ForgetCamera() {
  m_DeviceInfo.handle = 0;
  m_DeviceInfo.modelNumber = 0;
  memset(m_DeviceInfo.modelName, 0, sizeof(m_DeviceInfo.modelName));
}

bool CQelOrvanDlg::StopConnection() {
  if (m_hWnd) KillTimer(kTimerFirmware);
  // The live page holds the open connection. The window's and the record's
  // copies can only outlive it when the live page has closed it itself (its
  // disconnect report still on the way): they are forgotten, never stopped.
  const int handle = m_dlgLive.Handle();
  if (handle > 0) JxLPRClient_Stop(handle);
  const bool held = handle > 0 || m_nHandle > 0 || m_DeviceInfo.handle > 0;
  m_nHandle = 0;
  ForgetCamera();
  m_dlgLive.ForgetHandle();
  m_nConnected = 0;
  if (held && m_pOwner) m_pOwner->OnConnectionStopped();
  return handle > 0;
}

void CQelOrvanDlg::PostHideCodes() {
  auto hidden = [](const ui::Window& page) {
    return page.m_hWnd && !(::GetWindowLongPtrW(page.m_hWnd, GWL_STYLE) & WS_VISIBLE);
  };
  if (hidden(m_dlgBaseCfg)) m_dlgBaseCfg.PostMessage(WM_BASECFG_PAGE, BASECFG_HIDE, 0);
  if (hidden(m_dlgInsight)) m_dlgInsight.PostMessage(WM_INSIGHT_PAGE, INSIGHT_HIDE, 0);
  if (hidden(m_dlgMaintain)) m_dlgMaintain.PostMessage(WM_MAINTAIN_PAGE, MAINTAIN_HIDE, 0);
}

void CQelOrvanDlg::ShowOnly(ui::Window& page) {
  if (m_pCurrentPage && m_pCurrentPage != &page) m_pCurrentPage->ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  m_pCurrentPage = &page;
}

// The pages hold what they read from the camera they were shown with: lists,
// selections, records and the flags that allow a save; the live page the
// model and the settings it read. None of it belongs to the camera of a new
// connection, so every page starts empty and unread, and the live page is
// shown; each page reads the new camera when it is opened.
void CQelOrvanDlg::ResetPagesForNewConnection() {
  m_dlgLive.ResetForNewConnection();
  m_dlgBaseCfg.ResetForNewConnection();
  m_dlgInsight.ResetForNewConnection();
  m_dlgMaintain.ResetForNewConnection();
  m_dlgInOutput.ResetForNewConnection();
  if (m_pCurrentPage && m_pCurrentPage != &m_dlgLive) {
    ShowOnly(m_dlgLive);
    PostHideCodes();
  }
}

// Hands a page the main window and a copy of the device record, shows it
// alone and posts it its show message with the record.
template <class PageT>
void CQelOrvanDlg::ShowWithRecord(PageT& page, UINT message, WPARAM showCode, bool redrawFirst) {
  if (m_pCurrentPage == &page) return;
  page.SetMainWindow(m_hWnd);
  page.SetDeviceInfo(m_DeviceInfo);
  ShowOnly(page);
  if (redrawFirst) page.RedrawNow();
  page.PostMessage(message, showCode, reinterpret_cast<LPARAM>(&m_DeviceInfo));
}

void CQelOrvanDlg::SetLoginUser(const std::wstring& user) { m_strLoginUser = user.substr(0, kLoginUserChars); }

void CQelOrvanDlg::Navigate(Page page) {
  // The record a page gets carries the session's login user, whatever
  // became of the connection's part of it.
  std::memset(m_DeviceInfo.loginUser, 0, sizeof(m_DeviceInfo.loginUser));
  m_strLoginUser.copy(m_DeviceInfo.loginUser, kLoginUserChars);
  const LPARAM record = reinterpret_cast<LPARAM>(&m_DeviceInfo);
  switch (page) {
    case Page::Live:
      if (m_pCurrentPage == &m_dlgLive) return;
      ShowOnly(m_dlgLive);
      m_dlgLive.PostMessage(WM_LIVE_COMMAND, LIVE_SHOW, record);
      return;
    case Page::Config:
      ShowWithRecord(m_dlgBaseCfg, WM_BASECFG_PAGE, BASECFG_SHOW, false);
      return;
    case Page::Insight:
      ShowWithRecord(m_dlgInsight, WM_INSIGHT_PAGE, INSIGHT_SHOW, false);
      return;
    case Page::Maintain:
      // The maintenance page reads the device information before it is
      // drawn; it ignores its show code.
      if (m_pCurrentPage == &m_dlgMaintain) return;
      m_dlgMaintain.SetMainWindow(m_hWnd);
      m_dlgMaintain.SetDeviceInfo(m_DeviceInfo);
      ShowOnly(m_dlgMaintain);
      m_dlgMaintain.RefreshDeviceInfo();
      m_dlgMaintain.RedrawNow();
      m_dlgMaintain.PostMessage(WM_MAINTAIN_PAGE, MAINTAIN_SHOW, record);
      return;
    case Page::InOut:
      if (m_pCurrentPage == &m_dlgInOutput) return;
      m_dlgInOutput.SetMainWindow(m_hWnd);
      ShowOnly(m_dlgInOutput);
      // The host opens its whitelist page with the record.
      m_dlgInOutput.ShowWhiteListPage(&m_DeviceInfo);
      return;
  }
}

bool CQelOrvanDlg::OnCommand(UINT id, UINT code, HWND ctl) {
  PostHideCodes();
  if (code != BN_CLICKED) return false;
  struct Route {
    UINT id;
    Page page;
    bool icons;
  };
  static const Route kRoutes[] = {
      {IDC_BTN_NAV_LIVE, Page::Live, true},         {IDC_BTN_NAV_CONFIG, Page::Config, true},
      {IDC_BTN_NAV_INSIGHT, Page::Insight, true},   {IDC_BTN_NAV_MAINTAIN, Page::Maintain, true},
      {IDC_BTN_NAV_INOUT, Page::InOut, true},       {ID_CMD_SHOW_LIVE, Page::Live, false},
      {ID_CMD_SHOW_CONFIG, Page::Config, false},    {ID_CMD_SHOW_INSIGHT, Page::Insight, false},
      {ID_CMD_SHOW_MAINTAIN, Page::Maintain, false},
  };
  for (const Route& r : kRoutes) {
    if (r.id != id) continue;
    if (!m_nConnected) {
      MessageBox(kNeedDevice, kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
      return true;
    }
    Navigate(r.page);
    if (r.icons) SetNavigationIcons(static_cast<int>(id));
    return true;
  }

  switch (id) {
    case ID_CMD_CONNECT:
      if (m_nConnected) {
        if (MessageBox(L"您确定要断开设备连接吗？", kCaptionPrompt, MB_OKCANCEL) == IDOK) {
          m_dlgLive.PostMessage(WM_LIVE_COMMAND, LIVE_CLOSE, 0);
          ShowOnly(m_dlgLive);
        }
      } else if (!m_dlgCntDevice.m_hWnd) {
        m_dlgCntDevice.SetMainWindow(m_hWnd);
        m_dlgCntDevice.DoModal(m_hWnd);
      }
      return true;
    case IDC_BTN_CLOSE_CLIENT:
      if (!m_pHostLogin) return true;
      if (MessageBox(L"确定关闭客户端！", kCaptionPrompt, MB_OKCANCEL) != IDOK) return true;
      if (StopConnection()) ::Sleep(1000);
      m_pHostLogin->FireOCXEvent(OCXEVENT_CLOSE_CLIENT);
      return true;
    case IDC_BTN_MINIMIZE:
      if (m_pHostLogin) m_pHostLogin->FireOCXEvent(OCXEVENT_MINIMIZE);
      return true;
    case IDC_BTN_LOGOUT:
      if (!m_pHostLogin) return true;
      StopConnection();
      m_pHostLogin->FireOCXEvent(OCXEVENT_LOGOUT);
      return true;
    default:
      return false;
  }
}

bool CQelOrvanDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_MAINWND_NOTIFY:
      OnNotify(wp, lp);
      result = 0;
      return true;
    case kMsgNcUahDrawCaption:
    case kMsgNcUahDrawFrame:
      m_navBar.Invalidate();
      result = 0;
      return true;
    case kMsgUpdateUiState:
      m_navBar.Invalidate();
      return false;
    case WM_NCCALCSIZE:
      // The client area starts below a strip of the bar's height; without
      // valid rectangles it stays the window rectangle.
      if (wp) reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0].top += kNavBarHeight;
      result = 0;
      return true;
    case WM_NCPAINT:
      PaintTopStrip();
      result = 0;
      return true;
    default:
      return false;
  }
}

void CQelOrvanDlg::OnNotify(WPARAM code, LPARAM lp) {
  switch (code) {
    case MAINWND_CONNECT_DEVICE: {
      auto* request = reinterpret_cast<LPR_DEVICE_NET_INFO*>(lp);
      if (!request) return;
      LPR_DEVICE_NET_INFO copy;
      memcpy(&copy, request, sizeof(copy));
      FreeConnectRequest(request);
      // The search dialog asks for the address it names. The camera the
      // window holds, live or lost, is reopened by the live page with the
      // connection it holds; any other address ends that connection and is
      // opened with the credentials of the last login.
      const std::wstring address = AnsiToWideString(std::string(copy.ip, strnlen(copy.ip, sizeof(copy.ip))).c_str());
      if (m_nHandle <= 0 || m_dlgLive.Handle() != m_nHandle || address != m_dlgLive.Address()) {
        ConnectTo(reinterpret_cast<const unsigned char*>(&copy));
        return;
      }
      memcpy(m_DeviceInfo.request, &copy, kDeviceNetInfoSize);
      // The live page reports its reopen at once; while the connection is
      // lost that is no answer of the camera: the state changes with the
      // camera's own report.
      if (!m_nConnected) m_nReopenReport = m_nHandle;
      // The live page only tests the request for null; it gets the copy.
      m_dlgLive.PostMessage(WM_LIVE_COMMAND, LIVE_OPEN, reinterpret_cast<LPARAM>(m_DeviceInfo.request));
      return;
    }
    case MAINWND_CONNECTED: {
      // A report about a connection that has been stopped meanwhile (it was
      // posted before the stop) must not bring its handle back.
      const int handle = static_cast<int>(lp);
      if (!IsHeldConnection(handle)) return;
      if (handle == m_nReopenReport) {
        m_nReopenReport = 0;
        return;
      }
      m_nHandle = handle;
      m_DeviceInfo.handle = handle;
      m_nConnected = 1;
      SetStateLabel(L"连接状态：正常    ");
      // The camera answered: a connect the search dialog waits for is done.
      if (m_dlgCntDevice.IsOpen()) m_dlgCntDevice.PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECTED, 0);
      return;
    }
    case MAINWND_CONNECT_FAILED: {
      // A report about a connection that has been stopped meanwhile leaves
      // the one that took its place alone. Without a handle it is the live
      // page's open without a connection.
      const int handle = static_cast<int>(lp);
      if (handle > 0 && !IsHeldConnection(handle)) return;
      // The pages act on no connection from now on. A connection whose
      // stream ended the live page has stopped before it reported it.
      m_DeviceInfo = CURRENT_DEVICE_INFO{};
      m_nConnected = 0;
      m_nHandle = 0;
      m_nReopenReport = 0;
      if (m_dlgLive.Handle() <= 0 && m_pOwner) m_pOwner->OnConnectionStopped();
      SetStateLabel(L"连接状态：断开    ");
      if (m_dlgCntDevice.IsOpen()) m_dlgCntDevice.PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
      return;
    }
    case MAINWND_CONNECTION_LOST:
      if (!IsHeldConnection(static_cast<int>(lp))) return;
      SetStateLabel(L"连接状态：断开    ");
      m_lblFrameRate.SetWindowText(L"");
      m_lblStatus.SetWindowText(L"");
      m_nConnected = 0;
      return;
    case MAINWND_DISCONNECT_OK:
      // The live page has stopped the connection.
      m_DeviceInfo = CURRENT_DEVICE_INFO{};
      m_nConnected = 0;
      m_nHandle = 0;
      if (m_pOwner) m_pOwner->OnConnectionStopped();
      if (m_pCurrentPage != &m_dlgLive) ShowOnly(m_dlgLive);
      return;
    case MAINWND_DISCONNECT_FAILED:
      m_DeviceInfo = CURRENT_DEVICE_INFO{};
      m_nHandle = 0;
      MessageBox(L"断开设备连接失败！\r\n\r\n请重试...", kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
      return;
    case MAINWND_SHOW_LIVE:
      if (m_pCurrentPage == &m_dlgLive) return;
      ShowOnly(m_dlgLive);
      m_dlgLive.PostMessage(WM_LIVE_COMMAND, LIVE_SHOW, reinterpret_cast<LPARAM>(&m_DeviceInfo));
      return;
    case MAINWND_STATUS_TEXT:
      if (lp) m_lblStatus.SetWindowText(StatusLineText(reinterpret_cast<const wchar_t*>(lp)));
      return;
    case MAINWND_RELOGIN: {
      std::wstring address;
      if (ReadProfileText(UserIniPath(), kKeyLastIP, 23, address)) EndSessionForRelogin(address);
      return;
    }
    case MAINWND_DEVICE_RESTART:
      EndSessionForRestart();
      return;
    default:
      return;
  }
}

// The events are fired last: the container may close the control's windows
// from inside its handler.
void CQelOrvanDlg::EndSessionForRelogin(const std::wstring& address) {
  CKestrelCtrl* host = m_pHostLogin;
  CKestrelCtrl* own = m_pOwnLogin;
  StopConnection();
  if (host)
    host->FireOCXEvent(OCXEVENT_LOGOUT);
  else if (own)
    own->FireReLogin(address);
}

void CQelOrvanDlg::EndSessionForRestart() {
  CKestrelCtrl* host = m_pHostLogin;
  CKestrelCtrl* own = m_pOwnLogin;
  StopConnection();
  if (host)
    host->FireOCXEvent(OCXEVENT_LOGOUT);
  else if (own)
    own->FireCloseWebNow();
}

void CQelOrvanDlg::CheckFirmware() {
  KillTimer(kTimerFirmware);
  if (m_nHandle <= 0) return;
  LPR_DEVICE_INFO info;
  memset(&info, 0, sizeof(info));
  if (!JxLPRClient_GetDeviceInfo(m_nHandle, &info)) return;
  const FirmwareVerdict v = ::CheckFirmware(info.model, sizeof(info.model), info.softwareVersion,
                                            sizeof(info.softwareVersion));
  m_DeviceInfo.modelNumber = 9040;
  memset(m_DeviceInfo.modelName, 0, sizeof(m_DeviceInfo.modelName));
  memcpy(m_DeviceInfo.modelName, v.modelName.data(), v.modelName.size());
  if (!v.tooOld) {
    m_dlgLive.UpdateModelControls(v.modelName == "R9040" ? -1 : v.number, v.modelName.c_str());
    return;
  }
  CDlgPrompt prompt;
  prompt.m_strText = FirmwareNotice(v.letter, v.number);
  prompt.m_nEmphasis = 1;
  prompt.DoModal(m_hWnd);
  CKestrelCtrl* host = m_pHostLogin;
  SendMessage(WM_CLOSE);
  if (host) host->FireOCXEvent(OCXEVENT_CLOSE_CLIENT);
}

void CQelOrvanDlg::UpdateFrameRate() {
  if (!m_nConnected) return;
  const int handle = m_dlgLive.Handle();
  if (handle <= 0) return;
  const int rate = JxLPRClient_GetRealFR(handle);
  const int shown = ShownFrameRate(m_DeviceInfo.modelName, rate, m_nFrameTick);
  m_lblFrameRate.SetWindowText(ui::Format(L"帧率:%dF/S ", shown));
}

void CQelOrvanDlg::OnTimer(UINT_PTR id) {
  if (id == kTimerFrameRate)
    UpdateFrameRate();
  else if (id == kTimerFirmware)
    CheckFirmware();
  else
    Default();
}

void CQelOrvanDlg::OnMove(int x, int y) {
  if (m_dlgLive.m_bNoPlateShown) m_dlgLive.StartNoPlateTimer();
  Default();
}

void CQelOrvanDlg::OnClose() {
  if (StopConnection()) ::Sleep(1000);
  Default();
}

void CQelOrvanDlg::OnDestroy() {
  KillTimer(kTimerFrameRate);
  StopConnection();
  if (CStatusSender::GetInstance().MainWindow() == m_hWnd) CStatusSender::GetInstance().SetMainWindow(nullptr);
  m_pCurrentPage = nullptr;
  Default();
}

HBRUSH CQelOrvanDlg::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type == CTLCOLOR_DLG) return m_brushBk;
  if (type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brushBk;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}
