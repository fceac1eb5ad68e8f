/*
 * Runs the live page of one camera connection: video, the list of the latest plate results, the
 * saved scene pictures, and the camera's lens, light, fan, distance, fleet, description and
 * trigger-loop controls. The library calls the static callbacks on its own threads. These only
 * copy data, queue results under m_pendingLock and post messages to m_hPostTarget; the UI thread
 * then drains and shows them. m_nHandle is the connection the page holds. Results and device
 * messages carry their handle and are dropped when it no longer matches, so a stopped or replaced
 * camera's data never lands under the current one. Each m_b*Read flag is set only by a successful
 * read, and the matching save is refused until it is.
 */
#include "live/DlgLive.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Messages.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "config/ConfigPage.h"
#include "live/ModifyAddr.h"
#include "../res/resource.h"
#include "win32ui/Common.h"

// Profile keys for the stream login that SwitchResolution uses when it reconnects.
const wchar_t kKeyStreamUser[] = L"StreamUser";
const wchar_t kKeyStreamPassword[] = L"StreamPassword";
// Used by SwitchResolution when the profile has no stored user.
const wchar_t kDefaultStreamUser[] = L"root";
const wchar_t kDefaultStreamPassword[] = L"tusk740291";

namespace {

constexpr wchar_t kCaptionPrompt[] = L"提示";
constexpr wchar_t kCaptionWarning[] = L"警告";
// The list never holds more than this many rows. The oldest rows, at the bottom, are removed
// before a new row is inserted at the top.
constexpr int kMaxRows = 8;
constexpr COLORREF kListBackground = RGB(210, 210, 210);
// A lens request that takes this long ran into the library's time-out: the
// lens does not repeat for the rest of the press.
constexpr DWORD kLensStallMs = 1000;

// The camera controls that follow the connection.
const int kCameraControls[] = {IDC_LIVE_FOCUS_NEAR, IDC_LIVE_FOCUS_FAR, IDC_LIVE_ZOOM_IN,  IDC_LIVE_ZOOM_OUT,
                               IDC_LIVE_TRIGGER,    IDC_LIVE_SNAPSHOT_HIDDEN, IDC_LIVE_SAVE_LOOP,
                               IDC_LIVE_DEFAULT_LOOP, IDC_LIVE_LED_AUTO, IDC_LIVE_LED_ON, IDC_LIVE_LED_OFF,
                               IDC_LIVE_BRIGHTNESS};
// The index is the LED mode (0..2) that the camera reports and that OnLedMode sends.
const int kLedRadios[] = {IDC_LIVE_LED_AUTO, IDC_LIVE_LED_ON, IDC_LIVE_LED_OFF};
// The near radio and the hidden one both send distance 2 in OnCommand, and the far one sends 3.
const int kDistanceRadios[] = {IDC_LIVE_DISTANCE_NEAR, IDC_LIVE_DISTANCE_HIDDEN, IDC_LIVE_DISTANCE_FAR};
// Lens buttons by direction (0 focus +, 1 focus -, 2 zoom +, 3 zoom -).
const int kLensButtons[] = {IDC_LIVE_FOCUS_NEAR, IDC_LIVE_FOCUS_FAR, IDC_LIVE_ZOOM_IN, IDC_LIVE_ZOOM_OUT};
// Buttons coloured with the control's scheme.
const int kColoredButtons[10] = {IDC_LIVE_MODIFY_IP, IDC_LIVE_SAVE_DESCRIPTION, IDC_LIVE_ZOOM_IN, IDC_LIVE_ZOOM_OUT,
                                 IDC_LIVE_FOCUS_NEAR, IDC_LIVE_FOCUS_FAR, IDC_LIVE_SNAPSHOT, IDC_LIVE_TRIGGER,
                                 IDC_LIVE_SAVE_LOOP, IDC_LIVE_DEFAULT_LOOP};

int LensDirectionOf(int id) {
  // Returns the index in kLensButtons, which is the direction passed to LensAction, or -1 for any
  // other control.
  for (int d = 0; d < 4; ++d)
    if (kLensButtons[d] == id) return d;
  return -1;
}

HBITMAP LoadPageBitmap(UINT id) {
  // Sizes 0,0 load the bitmap at its own size. StretchInto scales it when it is drawn.
  return static_cast<HBITMAP>(::LoadImageW(ui::ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

HFONT MakeFont(int height, const wchar_t* face) {
  // A negative height asks GDI for that character height instead of a cell height.
  return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// True when the font was made with the face asked for (no substitute).
bool FontHasFace(HFONT font, const wchar_t* face) {
  if (!font) return false;
  // GDI quietly substitutes another face when the one asked for is missing. So the font is
  // selected into a screen DC and the face it really got is compared.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t got[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, got);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return wcscmp(got, face) == 0;
}

// Local time as the archive names it.
LocalTime Now() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// A path in the library's ANSI form, when it fits the archive's limit.
bool ArchivePathAnsi(const std::wstring& path, std::string& out) {
  // One byte over the limit leaves room for the terminator. A path that does not convert or fit
  // leaves out untouched and returns false, and the caller then saves nothing.
  char buf[kMaxArchivePathBytes + 1];
  if (!WideToAnsi(buf, sizeof(buf), path)) return false;
  out = buf;
  return true;
}

}  // namespace

CDlgLive::CDlgLive() : ui::Page(IDD_DLG_LIVE) {}

CDlgLive::~CDlgLive() = default;

bool CDlgLive::Create(HWND parent, const RECT& rc) {
  // The dialog is created first and then moved to the given rectangle without repainting. The
  // layout runs again for the new size.
  if (!ui::Dialog::Create(parent)) return false;
  MoveWindow(rc, FALSE);
  LayoutControls();
  return true;
}

void CDlgLive::SetConnection(int handle, const std::wstring& address) {
  // Zero and negative handles are both stored as 0, "no connection". This only records the handle;
  // OpenVideo starts it.
  m_nHandle = handle > 0 ? handle : 0;
  m_strAddress = address;
}

void CDlgLive::StopHandleTimers() {
  if (!m_hWnd) return;
  KillTimer(kLiveTimerTrigger);
  // The four lens repeat timers run from kLiveTimerLensFirst. Clearing m_bLensHeld makes a tick
  // that is already queued do nothing.
  for (UINT_PTR id = kLiveTimerLensFirst; id < kLiveTimerLensFirst + 4; ++id) KillTimer(id);
  m_bLensHeld = false;
}

void CDlgLive::ForgetHandle() {
  const int held = m_nHandle;
  // Cleared before draining, so OnPlateResult sees no connection and leaves the trigger button
  // off. The drain uses the held value instead.
  m_nHandle = 0;
  if (!m_hWnd) return;
  // The connection was stopped before it is forgotten: what it delivered
  // until then is this camera's and is shown and filed.
  if (held > 0) DrainResults(held);
  m_viewer.Detach();
  StopHandleTimers();
  KillTimer(kLiveTimerNoPlate);
  EnableCameraControls(false);
}

void CDlgLive::PostMain(WPARAM code, LPARAM lp) {
  // Posted, not sent, so the main window handles it in its own turn. Without a main window,
  // nothing is sent.
  if (m_hMainWnd) ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, code, lp);
}

void CDlgLive::SendStatus(const std::wstring& text) { CStatusSender::GetInstance().SendStatusText(text); }

// ---------------------------------------------------------------- set-up

BOOL CDlgLive::OnInitDialog() {
  // Set first: callbacks post only to this atomic, and a null value makes them drop what they get.
  m_hPostTarget.store(m_hWnd);
  m_bmpScene.Reset(LoadPageBitmap(IDB_LIVE_SCENE));
  m_bmpNoPlate.Reset(LoadPageBitmap(IDB_LIVE_NO_PLATE));
  m_bmpDisconnected.Reset(LoadPageBitmap(IDB_LIVE_DISCONNECTED));

  m_viewer.SubclassDlgItem(IDC_LIVE_VIDEO, m_hWnd);
  m_scene.SubclassDlgItem(IDC_LIVE_SCENE, m_hWnd);
  m_plate.SubclassDlgItem(IDC_LIVE_PLATE_PIC, m_hWnd);
  m_list.SubclassDlgItem(IDC_LIVE_RESULTS, m_hWnd);
  m_slider.SubclassDlgItem(IDC_LIVE_BRIGHTNESS, m_hWnd);

  HFONT label = MakeFont(35, L"微软雅黑");
  // The label uses the first face at 35 px when the system really has it, and otherwise the second
  // face at 25 px. The font that was tried is deleted before it is replaced.
  if (!FontHasFace(label, L"微软雅黑")) {
    if (label) ::DeleteObject(label);
    label = MakeFont(25, L"宋体");
  }
  m_fontLabel.Reset(label);
  ::SendDlgItemMessageW(m_hWnd, IDC_LIVE_PLATE_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(label), FALSE);
  HFONT list = MakeFont(19, L"微软雅黑");
  // The list font choice is remembered, because ClickedPlateLabel builds the label text according
  // to it.
  m_bListFirstFont = FontHasFace(list, L"微软雅黑");
  if (!m_bListFirstFont) {
    if (list) ::DeleteObject(list);
    list = MakeFont(16, L"宋体");
  }
  m_fontList.Reset(list);
  m_list.SetFont(list, FALSE);
  ::SendDlgItemMessageW(m_hWnd, IDC_LIVE_DESCRIPTION, WM_SETFONT, reinterpret_cast<WPARAM>(list), FALSE);

  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
  // Five columns, which OnPlateResult fills as subitems 0..4: time, plate, colour, width and type.
  m_list.SetColumnHeader(L"时间,175,1;车牌号码,145,1;车牌颜色,145,1;车牌宽度(像素),145,1;结果类型,145,1");
  ListView_SetBkColor(m_list.m_hWnd, kListBackground);
  ListView_SetTextBkColor(m_list.m_hWnd, kListBackground);

  EnableCameraControls(false);
  PaintDefaults();
  // Defaults are repainted every 200 ms while m_bShowDefaults is set, the labels every 100 ms, and
  // the lens buttons are polled every 50 ms.
  SetTimer(kLiveTimerDefaults, 200);
  SetTimer(kLiveTimerLabels, 100);
  SetTimer(kLiveTimerLensPoll, 50);

  std::wstring ratio;
  ReadProfileText(ConfigIniPath(), kKeyResolutionRatio, 24, ratio);
  // The reference width is 720 when the stored ratio is "D1" and 1920 otherwise. It scales the
  // loop drawn in the viewer.
  m_nReferenceWidth = ratio == L"D1" ? 720 : 1920;

  EnableItem(IDC_LIVE_ADDRESS, false);
  m_hHandCursor = ::LoadCursorW(nullptr, IDC_HAND);
  m_slider.m_hCursor = m_hHandCursor;
  m_slider.SetTicFreq(1);
  m_slider.SetRange(0, 7, FALSE);
  m_slider.SetLineSize(0);
  m_slider.m_pStripBefore = new CBitStrip(IDB_LIVE_SLIDER_CHANNEL);
  // One strip serves both sides of the channel, and m_bOwnsStrips hands both pointers to the
  // slider.
  m_slider.m_pStripAfter = m_slider.m_pStripBefore;
  m_slider.m_bOwnsStrips = TRUE;
  m_slider.SetThumbStrip(new CBitStrip(IDB_LIVE_SLIDER_THUMB, 13, 29));
  m_slider.SetPos(80);

  // The ten buttons follow the order of kColoredButtons, so m_buttons[i] matches its id.
  for (int i = 0; i < 10; ++i) {
    m_buttons[i].SubclassDlgItem(kColoredButtons[i], m_hWnd);
    SetButtonColors(m_buttons[i]);
  }
  LayoutControls();
  return ui::Dialog::OnInitDialog();
}

// Pixel layout: the video and the list on the left, pictures and the
// plate text beside the video, the camera controls in a column on the right.
void CDlgLive::LayoutControls() {
  if (!m_hWnd) return;
  const RECT rc = GetClientRect();
  const int w = rc.right, h = rc.bottom;
  // The right-hand column sits 170 px from the right edge but never left of x 700, and the left
  // part is at least 320 wide. For a 1280×800 client: colX 1110, leftW 810, videoH 496; the scene
  // picture is 272 wide and 272*403/670 = 163 high.
  const int colX = std::max(700, w - 170);
  const int leftW = std::max(320, colX - 300);
  const int videoH = std::max(200, (h * 62) / 100);
  struct Place {
    int id, x, y, cx, cy;
  };
  const Place places[] = {
      {IDC_LIVE_VIDEO, 8, 8, leftW, videoH},
      {IDC_LIVE_RESULTS, 8, videoH + 16, leftW, std::max(80, h - videoH - 24)},
      {IDC_LIVE_SCENE, leftW + 16, 8, colX - leftW - 28, (colX - leftW - 28) * 403 / 670},
      {IDC_LIVE_PLATE_PIC, leftW + 16, 8 + (colX - leftW - 28) * 403 / 670 + 10, 235, 64},
      {IDC_LIVE_PLATE_TEXT, leftW + 16, 8 + (colX - leftW - 28) * 403 / 670 + 80, colX - leftW - 28, 44},
      {IDC_LIVE_STATIC_IP, colX, 8, 60, 18},
      {IDC_LIVE_ADDRESS, colX, 28, 120, 22},
      {IDC_LIVE_MODIFY_IP, colX + 124, 28, 40, 22},
      {IDC_LIVE_STATIC_DESC, colX, 56, 60, 18},
      {IDC_LIVE_DESCRIPTION, colX, 76, 120, 24},
      {IDC_LIVE_SAVE_DESCRIPTION, colX + 124, 76, 40, 24},
      {IDC_LIVE_GROUP_LENS, colX - 4, 106, 166, 62},
      {IDC_LIVE_STATIC_ZOOM, colX + 4, 124, 40, 18},
      {IDC_LIVE_ZOOM_IN, colX + 50, 120, 40, 22},
      {IDC_LIVE_ZOOM_OUT, colX + 96, 120, 40, 22},
      {IDC_LIVE_STATIC_FOCUS, colX + 4, 146, 40, 18},
      {IDC_LIVE_FOCUS_NEAR, colX + 50, 142, 40, 22},
      {IDC_LIVE_FOCUS_FAR, colX + 96, 142, 40, 22},
      {IDC_LIVE_SNAPSHOT, colX, 176, 78, 26},
      {IDC_LIVE_TRIGGER, colX + 84, 176, 78, 26},
      {IDC_LIVE_GROUP_DISTANCE, colX - 4, 208, 166, 44},
      {IDC_LIVE_DISTANCE_NEAR, colX + 4, 226, 70, 20},
      {IDC_LIVE_DISTANCE_FAR, colX + 80, 226, 70, 20},
      {IDC_LIVE_GROUP_FAN, colX - 4, 256, 166, 44},
      {IDC_LIVE_FAN_OFF, colX + 4, 274, 70, 20},
      {IDC_LIVE_FAN_ON, colX + 80, 274, 70, 20},
      {IDC_LIVE_FLEET, colX, 306, 120, 20},
      {IDC_LIVE_GROUP_LED, colX - 4, 330, 166, 84},
      {IDC_LIVE_LED_AUTO, colX + 4, 348, 50, 20},
      {IDC_LIVE_LED_ON, colX + 56, 348, 50, 20},
      {IDC_LIVE_LED_OFF, colX + 108, 348, 50, 20},
      {IDC_LIVE_BRIGHTNESS, colX - 2, 376, 162, 29},
      {IDC_LIVE_SAVE_LOOP, colX, 422, 78, 26},
      {IDC_LIVE_DEFAULT_LOOP, colX + 84, 422, 78, 26},
  };
  // FALSE: the controls are moved without repainting each one.
  for (const Place& p : places) ::MoveWindow(GetDlgItem(p.id), p.x, p.y, p.cx, p.cy, FALSE);
  // The slider's thumb is placed again for its new position and size.
  if (m_slider.m_hWnd) m_slider.PlaceThumb();
}

void CDlgLive::EnableCameraControls(bool enable) {
  for (int id : kCameraControls) EnableItem(id, enable);
  // Disabling also leaves no LED radio checked and puts the slider at 1, so no earlier camera's
  // values show.
  if (!enable) {
    for (int id : kLedRadios) CheckDlgButton(id, BST_UNCHECKED);
    if (m_slider.m_hWnd) m_slider.SetPos(1);
  }
}

HBRUSH CDlgLive::OnCtlColor(HDC dc, HWND ctl, UINT type) { return ui::Page::OnCtlColor(dc, ctl, type); }

// ---------------------------------------------------------------- opening

void CDlgLive::OpenVideo() {
  if (m_nHandle <= 0) {
    // Without a handle, the main window is only told that the connection failed.
    PostMain(MAINWND_CONNECT_FAILED, 0);
    return;
  }
  // The callbacks are registered before real play starts and carry the page as user data, so the
  // first messages and results reach it.
  JxLPRClient_SetMsgCallBack(m_nHandle, &CDlgLive::MsgCallBack, this);
  JxLPRClient_SetPlateInfoCallBack(m_nHandle, &CDlgLive::PlateInfoCallBack, this, 1);
  JxLPRClient_NetSigCallBack(m_nHandle, &CDlgLive::NetSigCallBack, this);
  m_nRealPlay = JxLPRClient_StartRealPlay(m_nHandle, m_viewer.m_hWnd);
  m_viewer.Attach(m_nHandle, this);
  PostMain(MAINWND_CONNECTED, m_nHandle);
  JxLPRClient_DrawVLoopsCallback(m_nHandle, &CDlgLive::DrawVLoopsCallBack);
  EnableCameraControls(true);
  ReloadDeviceState();
  JxLPRClient_ShowStaticVLoops(m_nHandle, 1);
  JxLPRClient_SyncLocalPcTime(m_nHandle);
}

void CDlgLive::ReloadDeviceState() {
  // The loop and fill-light controls write back records of this read only:
  // after a failed read they would carry an earlier read's (or another
  // camera's) values.
  m_bLoopRead = false;
  // Both flags are cleared before the handle test, so that with no connection every write-back is
  // refused.
  m_bLedRead = false;
  if (m_nHandle <= 0) return;
  LPR_TRIGGER_LOOP loop;
  memset(&loop, 0, sizeof(loop));
  if (JxLPRClient_GetTriggerLoopEx(m_nHandle, &loop)) {
    m_bLoopRead = true;
    m_savedLoop = loop;
    m_workingLoop = loop;
    // The viewer gets a loop only after a successful read. After a failure it keeps its old
    // drawing, but saves are refused.
    m_viewer.LoadLoop(m_workingLoop, m_nReferenceWidth);
  }
  for (int id : kLedRadios) CheckDlgButton(id, BST_UNCHECKED);
  LPR_LED_LIGHT_CONTROL led;
  memset(&led, 0, sizeof(led));
  if (JxLPRClient_GetLedLightControl(m_nHandle, &led)) {
    m_bLedRead = true;
    m_led = led;
    // A mode outside 0..2 leaves all three radios unchecked.
    if (led.mode >= 0 && led.mode <= 2) CheckDlgButton(kLedRadios[led.mode], BST_CHECKED);
    // The slider runs from 1 to the camera's maximum level. m_nShownLevel keeps the level last
    // shown, which OnBrightnessReleased compares against.
    m_slider.SetRange(1, led.maxLevel, TRUE);
    m_slider.SetPos(led.level);
    m_slider.SetTicFreq(1);
    m_slider.PlaceThumb();
    m_nShownLevel = led.level;
  }
  int32_t fan = 0;
  if (JxLPRClient_GetFanSanControl(m_nHandle, &fan)) {
    // Fan value 2 checks the off radio, and any other value checks the on radio.
    CheckDlgButton(IDC_LIVE_FAN_OFF, fan == 2 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LIVE_FAN_ON, fan == 2 ? BST_UNCHECKED : BST_CHECKED);
  }
  std::wstring pixel;
  ReadProfileText(UserIniPath(), kKeyPixel, 50, pixel);
  // Option 1 is chosen when the stored pixel text contains a '3' anywhere, and 0 otherwise.
  const int option = pixel.find(L'3') != std::wstring::npos ? 1 : 0;
  JxLPRClient_SetIMGPixel(m_nHandle, &option);
}

void CDlgLive::UpdateModelControls(int version, const char* modelName) {
  m_nFirmwareVersion = version;
  char model[64] = {};
  // A null model name becomes empty, and a longer name is cut to 63 bytes.
  snprintf(model, sizeof(model), "%s", modelName ? modelName : "");
  m_strModelName = model;
  if (m_nHandle <= 0 || !m_hWnd) return;
  // Motor-lens models lose the distance radios, and all other models lose the lens buttons. This
  // is the reverse of what ReadModelSettings reads.
  if (HasMotorLens(m_strModelName)) {
    for (int id : kDistanceRadios) EnableItem(id, false);
  } else {
    for (int id : kLensButtons) EnableItem(id, false);
  }
  ReadModelSettings();
}

bool CDlgLive::ModelSettingsUnread() const {
  if (m_strModelName.empty()) return false;  // no firmware check passed: nothing to read
  // True when a setting that this model offers has not been read yet. LIVE_SHOW then tries the
  // read again.
  if (HasFleetAndDescription(m_nFirmwareVersion, m_strModelName) && !(m_bFleetRead && m_bDescriptionRead))
    return true;
  return !HasMotorLens(m_strModelName) && !m_bDistanceRead;
}

void CDlgLive::ReadModelSettings() {
  if (m_nHandle <= 0) return;
  if (HasFleetAndDescription(m_nFirmwareVersion, m_strModelName)) {
    int32_t fleet = 0;
    if (JxLPRClient_GetCheDuiMode(m_nHandle, &fleet)) {
      m_bFleetRead = true;
      // Any value other than 1 is taken as 0.
      m_nFleet = fleet == 1 ? 1 : 0;
      CheckDlgButton(IDC_LIVE_FLEET, m_nFleet ? BST_CHECKED : BST_UNCHECKED);
    }
    char description[129] = {};
    // A description is taken only when it has at most 127 bytes. The 129-byte buffer stays
    // terminated either way.
    if (JxLPRClient_GetDevDescription(m_nHandle, description) && strlen(description) <= 127) {
      m_bDescriptionRead = true;
      m_strDescription = AnsiToWideString(description);
      SetDlgItemText(IDC_LIVE_DESCRIPTION, m_strDescription);
    }
  }
  if (!HasMotorLens(m_strModelName)) {
    int32_t distance = 0;
    if (JxLPRClient_GetIMGZOOM(m_nHandle, &distance)) {
      m_bDistanceRead = true;
      // Distance 3 checks the far radio, and any other value checks near.
      CheckDlgButton(IDC_LIVE_DISTANCE_NEAR, distance == 3 ? BST_UNCHECKED : BST_CHECKED);
      CheckDlgButton(IDC_LIVE_DISTANCE_FAR, distance == 3 ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void CDlgLive::ResetForNewConnection() {
  m_nFirmwareVersion = 0;
  m_strModelName.clear();
  // All read flags are cleared, so every save is refused until this camera's own values have been
  // read.
  m_bLoopRead = m_bLedRead = false;
  m_bFleetRead = m_bDescriptionRead = m_bDistanceRead = false;
  m_savedLoop = LPR_TRIGGER_LOOP{};
  m_workingLoop = LPR_TRIGGER_LOOP{};
  m_led = LPR_LED_LIGHT_CONTROL{};
  m_nShownLevel = 0;
  m_nFleet = 0;
  m_strDescription.clear();
  if (!m_hWnd) return;
  SetDlgItemText(IDC_LIVE_DESCRIPTION, L"");
  for (int id : {IDC_LIVE_FLEET, IDC_LIVE_FAN_OFF, IDC_LIVE_FAN_ON, IDC_LIVE_FAN_SWITCH})
    CheckDlgButton(id, BST_UNCHECKED);
  // The radios the last camera's model disabled are back until this
  // camera's model is known.
  for (int id : kDistanceRadios) {
    CheckDlgButton(id, BST_UNCHECKED);
    EnableItem(id, true);
  }
  for (int id : kLedRadios) CheckDlgButton(id, BST_UNCHECKED);
}

// ---------------------------------------------------------------- closing

void CDlgLive::OnLiveCommand(WPARAM code, LPARAM lp) {
  switch (code) {
    case LIVE_OPEN:
      // The open runs only with a nonzero lp.
      if (lp) OpenVideo();
      return;
    case LIVE_CLOSE:
      CloseConnection();
      return;
    case LIVE_SHOW:
      ReloadDeviceState();
      // A model setting whose read failed is read again, so that its save
      // can go on after the page was entered again.
      if (m_nHandle > 0 && ModelSettingsUnread()) ReadModelSettings();
      if (m_nHandle > 0) {
        // The video is pointed back at this page's viewer window, and the viewer takes up the
        // connection again.
        JxLPRClient_SetDisPlayWnd(m_nHandle, m_viewer.m_hWnd);
        m_viewer.Attach(m_nHandle, this);
      }
      return;
    default:
      return;
  }
}

bool CDlgLive::StopConnection() {
  // Returns false when no connection is held, so OnClose waits only after a real stop.
  if (m_nHandle <= 0) return false;
  m_viewer.Detach();
  const int stopped = m_nHandle;
  JxLPRClient_Stop(stopped);
  m_nHandle = 0;
  // Once the stop has returned the connection delivers nothing more: the
  // results it delivered until then are this camera's, shown and filed.
  if (m_hWnd) DrainResults(stopped);
  return true;
}

void CDlgLive::CloseConnection() {
  KillTimer(kLiveTimerTrigger);
  StopHandleTimers();
  StopConnection();
  // StopConnection has cleared m_nHandle by this point, so this reports a disconnect.
  PostMain(m_nHandle != 0 ? MAINWND_DISCONNECT_FAILED : MAINWND_DISCONNECT_OK, 0);
  m_viewer.SetConnectionState(kViewerConnClosed);
  PaintDisconnected();
  EnableCameraControls(false);
}

void CDlgLive::OnClose() {
  // Waits one second after a real stop, and only then lets the default close run.
  if (StopConnection()) ::Sleep(1000);
  Default();
}

void CDlgLive::OnDestroy() {
  // Cleared before the stop, so callbacks that are still running neither queue results nor post to
  // a window that is going away.
  m_hPostTarget.store(nullptr);
  StopConnection();
  RemoveMessageHook();
  {
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // Queued results are dropped without returning their buffers to the pool.
    m_pending.clear();
  }
  while (m_list.m_hWnd && m_list.GetItemCount() > 0) RemoveRow(0);
  m_rows.clear();
  ui::Page::OnDestroy();
}

// ---------------------------------------------------------------- callbacks

void JXLPR_CALL CDlgLive::MsgCallBack(LPR_HANDLE handle, int message, void*, int, void* user) {
  // The reporting connection goes with its message: by the time the page
  // takes it, another connection may have taken that one's place.
  auto* page = static_cast<CDlgLive*>(user);
  // The handle travels in lParam for OnDeviceMessage to compare.
  if (HWND hwnd = page ? page->m_hPostTarget.load() : nullptr)
    ::PostMessageW(hwnd, WM_LIVE_DEVICE_MESSAGE, static_cast<WPARAM>(message), static_cast<LPARAM>(handle));
}

void JXLPR_CALL CDlgLive::PlateInfoCallBack(LPR_HANDLE handle, void* user, const LPR_PLATE_RESULT* result,
                                            const LPR_IMAGE* scene, const LPR_IMAGE* plate, const LPR_IMAGE*) {
  auto* page = static_cast<CDlgLive*>(user);
  if (!page) return;
  HWND hwnd = page->m_hPostTarget.load();
  if (!hwnd) return;
  // Everything the UI thread will need is copied here. The scene pixels go into a buffer taken
  // from m_sceneBuffers, which gets it back when the row or the result is dropped.
  auto item = std::make_unique<PendingResult>();
  item->handle = handle;
  if (result) {
    item->hasResult = true;
    item->result = *result;
  }
  item->scene.pixels = page->m_sceneBuffers.Take();
  CopyRowPicture(item->scene, scene, kRowSceneBytes);
  CopyRowPicture(item->plate, plate, kRowPlateBytes);
  // The encoded JPEG is kept only when there is one. SaveScenePicture files nothing for an empty
  // copy.
  if (scene && scene->encodedData && scene->encodedLength > 0)
    item->sceneJpeg.assign(scene->encodedData, scene->encodedData + scene->encodedLength);
  {
    std::lock_guard<std::mutex> guard(page->m_pendingLock);
    page->m_pending.push_back(std::move(item));
  }
  ::PostMessageW(hwnd, WM_LIVE_RESULT, 0, 0);
}

void JXLPR_CALL CDlgLive::NetSigCallBack(void* user, int level) {
  // The signal level goes straight to the viewer and is not queued.
  if (auto* page = static_cast<CDlgLive*>(user)) page->m_viewer.SetSignalLevel(level);
}

void JXLPR_CALL CDlgLive::DrawVLoopsCallBack(void*, const LPR_IMAGE*) {}

void CDlgLive::OnDeviceMessage(int code, int handle) {
  // A report of a connection the page no longer holds (stopped, or replaced
  // while the report was on its way) concerns nobody.
  if (handle <= 0 || handle != m_nHandle) return;
  switch (ActionForDeviceMessage(code)) {
    case DeviceMessageAction::Connected:
      m_viewer.SetConnectionState(kViewerConnConnecting);
      m_viewer.Invalidate();
      PostMain(MAINWND_CONNECTED, handle);
      return;
    case DeviceMessageAction::ConnectionLost:
      m_viewer.SetConnectionState(kViewerConnConnecting);
      m_viewer.Invalidate();
      PostMain(MAINWND_CONNECTION_LOST, handle);
      return;
    case DeviceMessageAction::ConnectFailed:
      // The stream has ended for good: the connection ends here, so that
      // none of its threads reports on it afterwards (its push channel would
      // connect again and report success, without video).
      StopHandleTimers();
      StopConnection();
      EnableCameraControls(false);
      PostMain(MAINWND_CONNECT_FAILED, handle);
      m_viewer.SetConnectionState(kViewerConnClosed);
      return;
    case DeviceMessageAction::Close:
      m_viewer.SetConnectionState(kViewerConnIdle);
      // The close is posted, so CloseConnection runs through OnLiveCommand after this message has
      // returned.
      PostMessage(WM_LIVE_COMMAND, LIVE_CLOSE, 0);
      return;
  }
}

// ---------------------------------------------------------------- results

// Shows the results that were waiting when the message came; results that
// arrive meanwhile come with their own message, so a camera that pushes
// faster than the page shows never keeps the thread from its other messages.
void CDlgLive::DrainResults(int connection) {
  std::deque<std::unique_ptr<PendingResult>> batch;
  {
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // The queue is swapped out under the lock and worked through outside it, so the callback
    // thread never waits for the list to paint.
    batch.swap(m_pending);
  }
  for (std::unique_ptr<PendingResult>& item : batch) {
    // A result of a connection the page had given up before the result was
    // taken belongs to another camera (or stream): it is neither listed nor
    // filed under this one.
    if (item->handle <= 0 || item->handle != connection) {
      // A dropped result still gives its scene buffer back to the pool.
      m_sceneBuffers.Give(std::move(item->scene.pixels));
      continue;
    }
    OnPlateResult(*item);
  }
}

void CDlgLive::RemoveRow(int row) {
  auto* record = static_cast<LIVE_RESULT_ROW*>(m_list.GetItemUserData(row));
  // The item data is released before the row is deleted. The record itself is owned by m_rows and
  // is erased last, after its scene buffer has gone back to the pool.
  m_list.FreeItemData(row);
  m_list.DeleteItem(row);
  if (record) m_sceneBuffers.Give(std::move(record->sceneImage.pixels));
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                              [record](const std::unique_ptr<LIVE_RESULT_ROW>& r) { return r.get() == record; }),
               m_rows.end());
}

const LIVE_RESULT_ROW* CDlgLive::RowRecord(int row) const {
  return static_cast<const LIVE_RESULT_ROW*>(m_list.GetItemUserData(row));
}

void CDlgLive::OnPlateResult(PendingResult& item) {
  // Stops the 200 ms timer from painting the default pictures over a result.
  m_bShowDefaults = false;
  bool plateShown = false;
  if (item.hasResult) {
    const LPR_PLATE_RESULT& r = item.result;
    // The list paints once, with the new row and its colours.
    m_list.SetRedraw(FALSE);
    while (m_list.GetItemCount() >= kMaxRows) RemoveRow(m_list.GetItemCount() - 1);
    const LiveRowTexts texts = BuildRowTexts(r);

    auto record = std::make_unique<LIVE_RESULT_ROW>();
    memcpy(record->time, texts.timeText, sizeof(record->time));
    record->type = r.resultType;
    record->color = r.plateColor;
    record->copiedField = r.reserved24;
    // The scene pixels are moved into the record, which owns them from then on. The pictures shown
    // later are drawn from the record.
    if (item.scene.Has()) {
      record->sceneImage = std::move(item.scene);
      const RowPicture& s = record->sceneImage;
      m_scene.SetImage(s.pixels.data(), s.width, s.height, s.stride);
    }
    m_list.InsertItem(0, texts.time.c_str());
    memcpy(record->plate, texts.plateAnsi, sizeof(record->plate));
    m_list.SetItemText(0, 1, texts.plate.c_str());
    m_list.SetItemText(0, 2, texts.color.c_str());
    m_list.SetItemText(0, 3, texts.width.c_str());
    SetDlgItemText(IDC_LIVE_PLATE_TEXT, texts.label);
    // The plate picture is used only for a result with a plate type, and the pending no-plate
    // paint is cancelled.
    if (texts.plateType) {
      KillTimer(kLiveTimerNoPlate);
      if (item.plate.Has()) {
        record->plateImage = std::move(item.plate);
        const RowPicture& p = record->plateImage;
        m_plate.SetImage(p.pixels.data(), p.width, p.height, p.stride);
      }
    }
    record->plateShown = texts.plateShown ? 1 : 0;
    plateShown = texts.plateShown;
    m_list.SetItemText(0, 4, texts.type.c_str());

    m_list.SetItemUserData(0, record.get());
    m_rows.push_back(std::move(record));
    m_list.EnsureVisible(0, FALSE);
    m_list.SetFocus();
    // The JPEG copy stays in the item, so it can be saved after the pixels have moved.
    SaveScenePicture(item);
    m_list.SetItemBkColor(-1, -1, kListBackground, FALSE);
    m_list.SetItemTextColor(-1, -1, RGB(0, 0, 0), TRUE);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate(FALSE);
    // A result still queued when the connection closed leaves the button off.
    if (m_nHandle > 0) EnableItem(IDC_LIVE_TRIGGER, true);
    // The result has arrived, so the one-second timer that would re-enable the trigger button is
    // stopped.
    KillTimer(kLiveTimerTrigger);
  }
  // Without a plate shown, the no-plate picture is painted 100 ms later.
  if (!plateShown) SetTimer(kLiveTimerNoPlate, 100);
  // Result types 6 and above send the status text.
  if (item.hasResult && item.result.resultType >= 6) SendStatus(L"手动触发成功！");
}

void CDlgLive::SaveScenePicture(const PendingResult& item) {
  if (item.sceneJpeg.empty()) return;
  const std::wstring folder = ArchiveFolder(g_strPictureRoot, g_strDeviceIP, item.result);
  DirectoryFailure failure;
  if (!IsDirectory(folder) && !MakeDirectoryTree(folder, &failure)) {
    // Results keep coming: a folder that cannot be made is told once on the
    // status line. A message box would take the next result inside its own
    // message loop and open the next box there, one inside the other.
    if (failure.folder.empty()) failure.folder = folder;
    const std::wstring text = DirectoryFailureText(failure);
    // The same failure text is not sent twice in a row. A later success clears it, so a new
    // failure is told again.
    if (text != m_strFolderFailure) {
      m_strFolderFailure = text;
      SendStatus(text);
    }
    return;
  }
  m_strFolderFailure.clear();
  std::string file;
  // A path over the archive limit saves nothing and reports nothing.
  if (!ArchivePathAnsi(ArchiveFileName(folder, item.result), file)) return;
  LPR_IMAGE image;
  memset(&image, 0, sizeof(image));
  image.format = 1;
  image.encodedLength = static_cast<int32_t>(item.sceneJpeg.size());
  image.encodedData = const_cast<unsigned char*>(item.sceneJpeg.data());
  JxLPRClient_ImageSaveToJpegEx(&image, file.c_str(), 85, 4);
}

void CDlgLive::OnResultClick() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const LIVE_RESULT_ROW* record = RowRecord(row);
  if (!record) return;
  const RowPicture& s = record->sceneImage;
  if (s.Has()) m_scene.SetImage(s.pixels.data(), s.width, s.height, s.stride);
  const RowPicture& p = record->plateImage;
  if (p.Has()) {
    m_plate.SetImage(p.pixels.data(), p.width, p.height, p.stride);
    KillTimer(kLiveTimerNoPlate);
  } else {
    StretchInto(m_plate.m_hWnd, m_bmpNoPlate);
  }
  if (record->plateShown) {
    // The record's plate field need not end in a terminator, so it is copied into a zero-filled
    // buffer that is one byte longer.
    char plate[sizeof(record->plate) + 1] = {};
    memcpy(plate, record->plate, sizeof(record->plate));
    SetDlgItemText(IDC_LIVE_PLATE_TEXT, ClickedPlateLabel(AnsiToWideString(plate), m_bListFirstFont));
  } else {
    SetDlgItemText(IDC_LIVE_PLATE_TEXT, L"");
    SetTimer(kLiveTimerNoPlate, 100);
  }
}

// ---------------------------------------------------------------- pictures

void CDlgLive::StretchInto(HWND view, HBITMAP bitmap) {
  // Scales the whole bitmap into the control's client area with COLORONCOLOR, which drops pixels
  // instead of blending them.
  if (!view || !bitmap) return;
  BITMAP bm{};
  ::GetObjectW(bitmap, sizeof(bm), &bm);
  RECT rc;
  ::GetClientRect(view, &rc);
  ui::ClientDC dc(view);
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

void CDlgLive::PaintDefaults() {
  StretchInto(m_scene.m_hWnd, m_bmpScene);
  StretchInto(m_plate.m_hWnd, m_bmpNoPlate);
  SetDlgItemText(IDC_LIVE_PLATE_TEXT, kNoPlateLabel);
}

void CDlgLive::PaintNoPlate() {
  StretchInto(m_plate.m_hWnd, m_bmpNoPlate);
  SetDlgItemText(IDC_LIVE_PLATE_TEXT, kNoPlateLabel);
}

void CDlgLive::PaintDisconnected() {
  // A result the stop has just shown paints its pictures first; the
  // disconnected pictures go over them, not under.
  if (m_scene.m_hWnd) m_scene.UpdateWindow();
  if (m_plate.m_hWnd) m_plate.UpdateWindow();
  StretchInto(m_scene.m_hWnd, m_bmpScene);
  StretchInto(m_plate.m_hWnd, m_bmpDisconnected);
  SetDlgItemText(IDC_LIVE_PLATE_TEXT, L"");
}

void CDlgLive::StartNoPlateTimer() {
  if (m_hWnd) SetTimer(kLiveTimerNoPlate, 100);
}

void CDlgLive::UpdateLabels() {
  // The frame rate is refreshed every 100 ms. The address controls are rewritten only when the
  // address has changed.
  if (m_nHandle < 1)
    SetDlgItemText(IDC_LIVE_FRAME_RATE, L"");
  else
    SetDlgItemText(IDC_LIVE_FRAME_RATE, ui::Format(L"%dF/S", JxLPRClient_GetRealFR(m_nHandle)));
  if (m_strShownAddress == m_strAddress) return;
  m_strShownAddress = m_strAddress;
  SetDlgItemText(IDC_LIVE_ADDRESS_LABEL, m_strAddress);
  ui::SetAddressText(GetDlgItem(IDC_LIVE_ADDRESS), m_strAddress);
}

// ---------------------------------------------------------------- messages

bool CDlgLive::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_LIVE_COMMAND:
      OnLiveCommand(wp, lp);
      result = 0;
      return true;
    case WM_LIVE_RESULT:
      // Results are drained with the handle held now, so results from an earlier connection are
      // dropped.
      DrainResults(m_nHandle);
      result = 0;
      return true;
    case WM_LIVE_DEVICE_MESSAGE:
      OnDeviceMessage(static_cast<int>(wp), static_cast<int>(lp));
      result = 0;
      return true;
    default:
      return false;
  }
}

bool CDlgLive::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->idFrom == IDC_LIVE_RESULTS && nm->code == NM_CLICK) {
    OnResultClick();
    result = 0;
    return true;
  }
  if (nm->idFrom == IDC_LIVE_BRIGHTNESS && nm->code == NM_RELEASEDCAPTURE) {
    OnBrightnessReleased();
    result = 0;
    return true;
  }
  return false;
}

void CDlgLive::OnTimer(UINT_PTR id) {
  switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
      // Timers 1..4 repeat a lens move in direction id-1, but only while a lens button is held.
      if (m_bLensHeld) LensAction(static_cast<int>(id) - 1);
      return;
    case kLiveTimerTrigger:
      KillTimer(kLiveTimerTrigger);
      EnableItem(IDC_LIVE_TRIGGER, true);
      return;
    case kLiveTimerDefaults:
      if (m_bShowDefaults) PaintDefaults();
      return;
    case kLiveTimerLabels:
      UpdateLabels();
      return;
    case kLiveTimerNoPlate:
      PaintNoPlate();
      // A one-shot timer: it paints once and stops.
      KillTimer(kLiveTimerNoPlate);
      m_bNoPlateShown = true;
      return;
    case kLiveTimerLensPoll:
      OnLensPoll();
      return;
    default:
      Default();
      return;
  }
}

void CDlgLive::OnMove(int x, int y) {
  // After a move, a no-plate picture that was shown once is painted again 100 ms later.
  if (m_bNoPlateShown) StartNoPlateTimer();
  Default();
}

BOOL CDlgLive::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd) return FALSE;
  // Enter, Escape and Space pressed on the page or its children are swallowed, so none of them
  // closes the page or presses a button.
  if (msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE) &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
    return TRUE;
  if ((msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP) && ::GetParent(msg->hwnd) == m_hWnd) {
    const int direction = LensDirectionOf(::GetDlgCtrlID(msg->hwnd));
    if (direction >= 0) {
      // A press on a lens button starts its 50 ms repeat timer and clears any earlier stall.
      // Releasing the button stops the timer.
      const UINT_PTR timer = kLiveTimerLensFirst + static_cast<UINT_PTR>(direction);
      if (msg->message == WM_LBUTTONDOWN) {
        m_bLensStalled = false;
        m_bLensHeld = true;
        m_nLensTimer = timer;
        SetTimer(timer, 50);
      } else {
        KillTimer(timer);
        m_bLensHeld = false;
      }
    }
  }
  return ui::Page::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- commands

bool CDlgLive::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only button clicks are handled. Other notifications go back to the caller.
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_LIVE_TRIGGER:
      OnManualTrigger();
      return true;
    case IDC_LIVE_SNAPSHOT:
      OnSnapshot();
      return true;
    case IDC_LIVE_LED_AUTO:
      OnLedMode(0, id);
      return true;
    case IDC_LIVE_LED_ON:
      OnLedMode(1, id);
      return true;
    case IDC_LIVE_LED_OFF:
      OnLedMode(2, id);
      return true;
    case IDC_LIVE_FAN_OFF:
    case IDC_LIVE_FAN_ON:
      OnFan(id, true);
      return true;
    case IDC_LIVE_FAN_SWITCH:
      OnFan(id, false);
      return true;
    case IDC_LIVE_FLEET:
      OnFleet();
      return true;
    case IDC_LIVE_SAVE_DESCRIPTION:
      OnSaveDescription();
      return true;
    case IDC_LIVE_DISTANCE_NEAR:
    case IDC_LIVE_DISTANCE_HIDDEN:
      OnDistance(2);
      return true;
    case IDC_LIVE_DISTANCE_FAR:
      OnDistance(3);
      return true;
    case IDC_LIVE_MODIFY_IP:
      OnModifyAddress();
      return true;
    case IDC_LIVE_SAVE_LOOP:
      OnSaveLoop(false);
      return true;
    case IDC_LIVE_DEFAULT_LOOP:
      OnSaveLoop(true);
      return true;
    case IDC_LIVE_FOCUS_NEAR:
    case IDC_LIVE_FOCUS_FAR:
    case IDC_LIVE_ZOOM_IN:
    case IDC_LIVE_ZOOM_OUT:
      return true;  // the lens moves while the button is held (timers)
    default:
      return false;
  }
}

void CDlgLive::OnManualTrigger() {
  if (m_nHandle <= 0) {
    MessageBox(L"请先连接一台设备！", kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The button stays off until a result arrives or the one-second timer ends, so presses do not
  // pile up.
  EnableItem(IDC_LIVE_TRIGGER, false);
  SetTimer(kLiveTimerTrigger, 1000);
  if (JxLPRClient_ForceTrigger(m_nHandle) == 1) {
    // After a successful trigger, the loop being edited counts as saved, and the save button gets
    // its normal colours back.
    m_savedLoop = m_workingLoop;
    m_viewer.AdoptSavedLoop(m_savedLoop);
    OnLoopModified(false);
    m_viewer.ClearModifiedSignalled();
  } else {
    SendStatus(L"触发失败!");
  }
}

void CDlgLive::OnSnapshot() {
  if (m_nHandle <= 0) return;
  char bootTime[64] = {};
  JxLPRClient_GetSysBootTime(m_nHandle, bootTime);
  const LocalTime t = Now();
  // The folder and file are named from the local time taken once, so both carry the same moment.
  const std::wstring folder = SnapshotFolder(g_strPictureRoot, g_strDeviceIP, t);
  if (!IsDirectory(folder)) CreateDirectoryTree(folder);
  std::string file;
  if (!ArchivePathAnsi(SnapshotFileName(folder, t), file)) return;
  if (JxLPRClient_GetSnapShootToJpeg(m_nHandle, file.c_str(), 100) == 1) SendStatus(L"手动抓图成功");
}

void CDlgLive::LensAction(int direction) {
  // m_bLensBusy keeps a timer tick and the poll from stacking calls while one is running. A stall
  // stops repeats until the next press.
  if (m_nHandle <= 0 || m_bLensStalled || m_bLensBusy) return;
  m_bLensBusy = true;
  m_nLensDirection = direction;
  const int32_t value = direction;
  const ULONGLONG start = ::GetTickCount64();
  JxLPRClient_LensAction(m_nHandle, &value);
  const DWORD took = static_cast<DWORD>(::GetTickCount64() - start);
  m_nLongestLens = std::max(m_nLongestLens, took);
  // For example, a call that takes 1,200 ms sets the stall flag, and the lens does not move again
  // during that press.
  if (took >= kLensStallMs) m_bLensStalled = true;
  m_bLensBusy = false;
}

void CDlgLive::OnLensPoll() {
  // Runs only while the left button is down and the page is visible.
  if (!(::GetAsyncKeyState(VK_LBUTTON) & 0x8000) || !IsWindowVisible()) return;
  POINT pt;
  ::GetCursorPos(&pt);
  // Tested in the order zoom +, zoom -, focus +, focus -.
  static const int kOrder[] = {2, 3, 0, 1};
  for (int direction : kOrder) {
    HWND button = GetDlgItem(kLensButtons[direction]);
    RECT rc;
    ::GetWindowRect(button, &rc);
    // The cursor must be strictly inside the button, one pixel in from each edge. The button must
    // also have focus for the lens to move.
    if (pt.x > rc.left && pt.x < rc.right - 1 && pt.y > rc.top && pt.y < rc.bottom - 1) {
      if (::GetFocus() == button) LensAction(direction);
      return;
    }
  }
  RECT rc;
  ::GetWindowRect(GetDlgItem(IDC_LIVE_DESCRIPTION), &rc);
  if (::PtInRect(&rc, pt)) {
    // A press over the description box installs the message hook, and a press over the result list
    // removes it.
    if (!HasMessageHook()) InstallMessageHook();
    return;
  }
  ::GetWindowRect(m_list.m_hWnd, &rc);
  if (::PtInRect(&rc, pt)) RemoveMessageHook();
}

bool CDlgLive::CheckReadBeforeSave(bool read) {
  // An unread value is refused with a status text, and the caller then undoes the control change.
  if (!read) SendStatus(kUnreadSaveRefused);
  return read;
}

void CDlgLive::OnLedMode(int mode, UINT id) {
  for (int radio : kLedRadios) CheckDlgButton(radio, radio == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
  if (m_nHandle <= 0) return;
  if (!CheckReadBeforeSave(m_bLedRead)) {
    // The camera's mode is unknown: no choice is shown.
    for (int radio : kLedRadios) CheckDlgButton(radio, BST_UNCHECKED);
    return;
  }
  m_led.mode = mode;
  // The level last shown goes along, so a mode change does not move the brightness. kNames is
  // indexed by the same mode 0..2.
  m_led.level = m_nShownLevel;
  static const wchar_t* const kNames[] = {L"智能", L"常亮", L"常灭"};
  const bool ok = JxLPRClient_SetLedLightControl(m_nHandle, &m_led) != 0;
  SendStatus(std::wstring(L"设置LED为") + kNames[mode] + (ok ? L"模式,成功!" : L"模式,失败!"));
}

void CDlgLive::OnBrightnessReleased() {
  if (m_nHandle <= 0 || !CheckReadBeforeSave(m_bLedRead)) return;
  const int pos = m_slider.GetPos();
  // The level is sent only when it has changed. Whether the send worked is not reported.
  if (pos == m_nShownLevel) return;
  m_nShownLevel = pos;
  m_led.level = pos;
  JxLPRClient_SetLedLightControl(m_nHandle, &m_led);
}

void CDlgLive::OnFan(UINT id, bool report) {
  if (m_nHandle <= 0) {
    CheckDlgButton(IDC_LIVE_FAN_SWITCH, BST_UNCHECKED);
    return;
  }
  bool on;
  if (id == IDC_LIVE_FAN_SWITCH) {
    // The switch is a checkbox read as it stands. The two radios are set here so that only one is
    // checked.
    on = IsDlgButtonChecked(IDC_LIVE_FAN_SWITCH) == BST_CHECKED;
  } else {
    on = id == IDC_LIVE_FAN_ON;
    CheckDlgButton(IDC_LIVE_FAN_ON, on ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LIVE_FAN_OFF, on ? BST_UNCHECKED : BST_CHECKED);
  }
  const bool ok = JxLPRClient_SetFanSanControl(m_nHandle, on ? 1 : 0) != 0;
  if (!report) return;
  if (on)
    SendStatus(ok ? L"打开风扇成功!" : L"打开风扇失败，请重试！");
  else
    SendStatus(ok ? L"关闭风扇成功!" : L"关闭风扇失败，请重试！");
}

void CDlgLive::OnFleet() {
  if (m_nHandle <= 0) return;
  if (!CheckReadBeforeSave(m_bFleetRead)) {
    // The camera's mode is unknown: the box shows none.
    CheckDlgButton(IDC_LIVE_FLEET, BST_UNCHECKED);
    return;
  }
  m_nFleet = IsDlgButtonChecked(IDC_LIVE_FLEET) == BST_CHECKED ? 1 : 0;
  const int32_t value = m_nFleet;
  JxLPRClient_SetCheDuiMode(m_nHandle, &value);
}

void CDlgLive::OnSaveDescription() {
  m_strDescription = GetDlgItemText(IDC_LIVE_DESCRIPTION);
  // Length is checked before the connection, so a text that is too long is refused even while
  // disconnected.
  if (DescriptionTooLong(m_strDescription)) {
    MessageBox(L"输入内容不能超过15个字！", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (m_nHandle <= 0) return;
  // Without this camera's description the box holds no text of its own.
  if (!m_bDescriptionRead) {
    SendStatus(kUnreadSaveRefused);
    MessageBox(kUnreadSaveRefused, kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A character the camera's code page lacks would empty the text sent.
  if (!HasAnsiForm(m_strDescription)) {
    SendStatus(kTextWithoutAnsiForm);
    MessageBox(kTextWithoutAnsiForm, kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  char description[128] = {};
  // At most 126 characters are converted into the 128-byte buffer.
  WideToAnsi(description, sizeof(description), m_strDescription.substr(0, 126));
  if (JxLPRClient_SetDevDescription(m_nHandle, description) == 1) {
    SendStatus(L"描述信息保存成功!");
    MessageBox(L"描述信息保存成功!", kCaptionPrompt, MB_OK);
  } else {
    SendStatus(L"描述信息保存失败!");
    MessageBox(L"描述信息保存失败!", kCaptionWarning, MB_OK | MB_ICONEXCLAMATION);
  }
}

void CDlgLive::OnDistance(int value) {
  if (m_nHandle <= 0) return;
  if (!CheckReadBeforeSave(m_bDistanceRead)) {
    for (int id : kDistanceRadios) CheckDlgButton(id, BST_UNCHECKED);
    return;
  }
  const int32_t distance = value;
  if (JxLPRClient_SetIMGZOOM(m_nHandle, &distance)) {
    SendStatus(L"位置信息设置成功!");
  } else {
    SendStatus(L"位置信息设置失败!");
    MessageBox(L"位置信息设置失败!", kCaptionWarning, MB_OK | MB_ICONEXCLAMATION);
  }
}

void CDlgLive::OnModifyAddress() {
  CModifyAddr dlg;
  dlg.m_nHandle = m_nHandle;
  dlg.m_strAddress = m_strAddress;
  // After an OK, the main window is asked to log in again.
  if (dlg.DoModal(m_hWnd) == IDOK) PostMain(MAINWND_RELOGIN, 0);
}

void CDlgLive::OnSaveLoop(bool defaultLoop) {
  // The loop record carries the trigger mode, direction and interval as read.
  if (m_nHandle <= 0 || !CheckReadBeforeSave(m_bLoopRead)) return;
  // Both saves take the working and saved loops. The default save also needs the firmware version.
  const int ok = defaultLoop ? m_viewer.SaveDefaultLoop(m_nFirmwareVersion, m_workingLoop, m_savedLoop)
                             : m_viewer.SaveLoop(m_workingLoop, m_savedLoop);
  SendStatus(ok ? L"设置触发规则成功!" : L"设置触发规则失败!");
}

void CDlgLive::OnLoopModified(bool modified) {
  // m_buttons[8] is the save-loop button, by the order of kColoredButtons. Only the last SetColor
  // repaints.
  ui::ColorButton& save = m_buttons[8];
  if (!save.m_hWnd) return;
  if (modified) {
    save.SetColor(ui::ColorButton::BkIn, kSaveLoopModifiedColor, false);
    save.SetColor(ui::ColorButton::BkOut, kSaveLoopModifiedColor, false);
    save.SetColor(ui::ColorButton::BkFocus, kSaveLoopModifiedColor, true);
  } else {
    save.SetColor(ui::ColorButton::BkIn, kSaveLoopNormalColors[0], false);
    save.SetColor(ui::ColorButton::BkOut, kSaveLoopNormalColors[1], false);
    save.SetColor(ui::ColorButton::BkFocus, kSaveLoopNormalColors[2], true);
  }
}

// ---------------------------------------------------------------- stream switch

void CDlgLive::SwitchResolution() {
  // A switch reopens the connection the page holds, never one it does not.
  if (m_nHandle <= 0) return;
  StopConnection();
  m_nHandle = 0;
  std::wstring stored;
  const bool present = ReadProfileText(ConfigIniPath(), kKeyResolutionRatio, 24, stored);
  const StreamSwitch choice = ChooseStreamSwitch(present, stored);
  // The ratio is written back only when ChooseStreamSwitch says so. The choice also supplies the
  // port and the label for the status text.
  if (choice.write) WriteProfileText(ConfigIniPath(), kKeyResolutionRatio, choice.stored);

  std::wstring user, password;
  // Up to 49 characters are read, which fits the 50-byte ANSI buffers with their terminators.
  // Missing keys fall back to the defaults.
  if (!ReadProfileText(ConfigIniPath(), kKeyStreamUser, 49, user)) user = kDefaultStreamUser;
  if (!ReadProfileText(ConfigIniPath(), kKeyStreamPassword, 49, password)) password = kDefaultStreamPassword;
  char userAnsi[50] = {}, passwordAnsi[50] = {}, address[20] = {};
  // Credentials the camera's code page cannot hold are not sent as empty
  // texts: the switch fails as a refused login does.
  const bool texts = WideToAnsi(userAnsi, sizeof(userAnsi), user) &&
                     WideToAnsi(passwordAnsi, sizeof(passwordAnsi), password);
  // An address longer than 18 characters leaves the buffer empty.
  if (g_strDeviceIP.size() <= 18) WideToAnsi(address, sizeof(address), g_strDeviceIP);
  // The wide password is wiped once it has been converted, and the ANSI copy is wiped after the
  // attempts.
  SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));

  int handle = 0;
  // At most two attempts are made, and none when the credentials did not convert.
  for (int attempt = 0; texts && attempt < 2 && handle <= 0; ++attempt)
    handle = JxLPRClient_OpenEx(address, choice.port, userAnsi, passwordAnsi);
  SecureZeroMemory(passwordAnsi, sizeof(passwordAnsi));
  if (handle > 0) {
    m_nHandle = handle;
    OpenVideo();
    SendStatus(L"分辨率切换成功，当前分辨率--" + choice.label);
    return;
  }
  // Both attempts failed: the old connection is gone. Everything that held
  // it forgets it (the main window through its disconnect report).
  StopHandleTimers();
  m_viewer.SetConnectionState(kViewerConnClosed);
  PaintDisconnected();
  EnableCameraControls(false);
  PostMain(MAINWND_DISCONNECT_OK, 0);
}
