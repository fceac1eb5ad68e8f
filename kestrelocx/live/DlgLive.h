// The live page (template 104): the video of the connected camera, the
// newest eight recognition results with their pictures, the plate text, and
// the camera's controls (trigger, snapshot, lens, fill light, fan, fleet
// mode, description, installation distance, address change, stream switch).
//
// Results arrive on the library's push-channel thread. The callback only
// copies the result and its pictures into a queue and posts the page a
// message; the list, the labels, the timers and the archive are handled on
// the user-interface thread. A stop of the connection therefore never waits
// for a thread that waits for the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceInfo.h"
#include "JxLPRSDK.h"
#include "ReportCtrl.h"
#include "Widgets.h"
#include "live/InteractViewer.h"
#include "live/LiveRules.h"
#include "live/ResultViews.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

// The page's copy of one result (the item data of its list row).
struct LIVE_RESULT_ROW {
  int32_t type = 0;
  int32_t plateShown = 0;
  char plate[16] = {};
  int32_t color = 0;
  int32_t copiedField = 0;
  char time[24] = {};
  RowPicture plateImage;
  RowPicture sceneImage;
};

// Posted by the push-channel callback: results are waiting in the queue.
#define WM_LIVE_RESULT (WM_APP + 120)
// Posted by the connection-message callback: wParam the message code,
// lParam the handle of the connection that reported it.
#define WM_LIVE_DEVICE_MESSAGE (WM_APP + 121)

// Timers of the live page.
enum : UINT_PTR {
  kLiveTimerLensFirst = 1,  // 1..4: lens buttons 1041..1044 held
  kLiveTimerTrigger = 7,    // 1 s after a manual trigger: the button comes back
  kLiveTimerDefaults = 8,   // 200 ms: default pictures until the first result
  kLiveTimerLabels = 9,     // 100 ms: frame rate and address labels
  kLiveTimerNoPlate = 10,   // 100 ms one shot: the no-plate picture
  kLiveTimerLensPoll = 12,  // 50 ms: lens repeat with the focus, message hook switch
};

// Keys of "data\Config.ini" (section Orvan) with the account the stream
// switch logs in with; absent keys give the camera family's service account.
extern const wchar_t kKeyStreamUser[];
extern const wchar_t kKeyStreamPassword[];
extern const wchar_t kDefaultStreamUser[];
extern const wchar_t kDefaultStreamPassword[];

class CDlgLive : public ui::Page, public InteractViewerOwner {
 public:
  CDlgLive();
  ~CDlgLive() override;

  // A hidden child page of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);
  void SetMainWindow(HWND mainWnd) { m_hMainWnd = mainWnd; }
  HWND MainWindow() const { return m_hMainWnd; }

  // The connection the main window hands over, with the camera's address.
  void SetConnection(int handle, const std::wstring& address);
  int Handle() const { return m_nHandle; }
  const std::wstring& Address() const { return m_strAddress; }
  // Forgets the handle (its connection was stopped elsewhere): the results
  // it delivered until then are shown and filed, the video window lets go
  // of it and the timers that use it stop.
  void ForgetHandle();
  // The main window hands over a new connection: the page forgets the
  // camera it read (model and firmware, description, fleet mode,
  // installation distance, fan, loop and fill light), empties their
  // controls and allows no save of them until this camera's read succeeded.
  void ResetForNewConnection();

  // Registers the callbacks, starts the video in the video window and
  // reloads the camera's settings into the controls.
  void OpenVideo();
  // The firmware version number and model name of a passed firmware check.
  void UpdateModelControls(int version, const char* modelName);
  int FirmwareVersion() const { return m_nFirmwareVersion; }
  const std::string& ModelName() const { return m_strModelName; }

  // Timer 10 with 100 ms: repaints the no-plate picture.
  void StartNoPlateTimer();
  // The no-plate picture was shown (never cleared); while set, moving the
  // control repaints it.
  bool m_bNoPlateShown = false;

  // InteractViewerOwner.
  void OnLoopModified(bool modified) override;
  void SwitchResolution() override;

  // For tests and the main window.
  CReportCtrl& ResultList() { return m_list; }
  InteractViewer& Viewer() { return m_viewer; }
  RstBmPicShow& SceneView() { return m_scene; }
  RstSmPicShow& PlateView() { return m_plate; }
  const LIVE_RESULT_ROW* RowRecord(int row) const;
  int StartRealPlayResult() const { return m_nRealPlay; }
  bool ShowsDefaults() const { return m_bShowDefaults; }
  const LPR_TRIGGER_LOOP& SavedLoop() const { return m_savedLoop; }
  const LPR_TRIGGER_LOOP& WorkingLoop() const { return m_workingLoop; }
  // Longest time one lens request took on this thread (milliseconds).
  DWORD LongestLensRequest() const { return m_nLongestLens; }

  BOOL PreTranslateMessage(MSG* msg) override;

  // Library callbacks (user data: the page).
  static void JXLPR_CALL MsgCallBack(LPR_HANDLE handle, int message, void* data, int reserved, void* user);
  static void JXLPR_CALL PlateInfoCallBack(LPR_HANDLE handle, void* user, const LPR_PLATE_RESULT* result,
                                           const LPR_IMAGE* scene, const LPR_IMAGE* plate,
                                           const LPR_IMAGE* plateBmp);
  static void JXLPR_CALL NetSigCallBack(void* user, int level);
  static void JXLPR_CALL DrawVLoopsCallBack(void* user, const LPR_IMAGE* scene);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnMove(int x, int y) override;
  void OnClose() override;
  void OnDestroy() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  // One result handed from the push-channel thread.
  struct PendingResult {
    // The connection that posted the result. The page's connection, and the
    // one it stops until its stop has returned, are shown; one of another
    // connection (given up before, of the camera before or the stream before
    // a switch) is dropped.
    LPR_HANDLE handle = 0;
    bool hasResult = false;
    LPR_PLATE_RESULT result{};
    RowPicture scene;
    RowPicture plate;
    std::vector<uint8_t> sceneJpeg;
  };

  void LayoutControls();
  void EnableCameraControls(bool enable);
  void ReloadDeviceState();
  void OnLiveCommand(WPARAM code, LPARAM lp);
  // Stops the page's connection (false when it holds none), shows and files
  // the results it delivered until the stop returned, and forgets it.
  bool StopConnection();
  void CloseConnection();
  void OnDeviceMessage(int code, int handle);
  // Takes the queued results: those of `connection` are shown and filed,
  // the others dropped.
  void DrainResults(int connection);
  void OnPlateResult(PendingResult& item);
  void SaveScenePicture(const PendingResult& item);
  void RemoveRow(int row);
  void OnResultClick();
  void PaintDefaults();
  void PaintNoPlate();
  void PaintDisconnected();
  void StretchInto(HWND view, HBITMAP bitmap);
  void UpdateLabels();
  void SendStatus(const std::wstring& text);
  void PostMain(WPARAM code, LPARAM lp);
  void StopHandleTimers();
  void LensAction(int direction);
  void OnLensPoll();
  // Refuses a save (status line) unless the latest read of what it writes
  // back succeeded; true when the save may go on.
  bool CheckReadBeforeSave(bool read);
  // Reads the settings that depend on the model (fleet mode, description,
  // installation distance) into their controls.
  void ReadModelSettings();
  // A model setting this camera has was not read (after a passed firmware
  // check).
  bool ModelSettingsUnread() const;
  void OnLedMode(int mode, UINT id);
  void OnBrightnessReleased();
  void OnFan(UINT id, bool report);
  void OnFleet();
  void OnSaveDescription();
  void OnDistance(int value);
  void OnModifyAddress();
  void OnManualTrigger();
  void OnSnapshot();
  void OnSaveLoop(bool defaultLoop);

  HWND m_hMainWnd = nullptr;
  int m_nHandle = 0;
  int m_nRealPlay = 0;
  std::wstring m_strAddress;
  std::wstring m_strShownAddress;
  std::wstring m_strFolderFailure;  // the archive folder failure last put on the status line
  int m_nFirmwareVersion = 0;
  std::string m_strModelName;
  int m_nReferenceWidth = 1920;

  InteractViewer m_viewer;
  RstBmPicShow m_scene;
  RstSmPicShow m_plate;
  CReportCtrl m_list;
  CBitSlider m_slider;
  ui::ColorButton m_buttons[10];
  ui::Font m_fontLabel;
  ui::Font m_fontList;
  bool m_bListFirstFont = false;
  ui::Bitmap m_bmpScene, m_bmpNoPlate, m_bmpDisconnected;
  HCURSOR m_hHandCursor = nullptr;

  LPR_TRIGGER_LOOP m_workingLoop{};
  LPR_TRIGGER_LOOP m_savedLoop{};
  LPR_LED_LIGHT_CONTROL m_led{};
  // The latest read of the loop / of the fill light succeeded.
  bool m_bLoopRead = false;
  bool m_bLedRead = false;
  // This camera's fleet mode / description / installation distance was read.
  bool m_bFleetRead = false;
  bool m_bDescriptionRead = false;
  bool m_bDistanceRead = false;
  int m_nShownLevel = 0;
  int m_nFleet = 0;
  std::wstring m_strDescription;

  int m_nLensDirection = 0;
  bool m_bLensHeld = false;
  bool m_bLensStalled = false;  // a request of this press ran into a time-out
  bool m_bLensBusy = false;
  UINT_PTR m_nLensTimer = 0;
  DWORD m_nLongestLens = 0;

  bool m_bShowDefaults = true;

  std::atomic<HWND> m_hPostTarget{nullptr};  // the page window for the callbacks' posts
  std::mutex m_pendingLock;
  std::deque<std::unique_ptr<PendingResult>> m_pending;
  std::vector<std::unique_ptr<LIVE_RESULT_ROW>> m_rows;  // owned records, any order
  PictureRecycler m_sceneBuffers{2};  // scene memory of removed rows, for the next results
};
