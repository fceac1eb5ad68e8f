// The host program's login dialog: the camera address (typed, remembered or
// found by a one-second device search), user name and password with the
// option to remember the password, and the choice of the video stream. It
// logs into the camera with video and hands the connection to the main
// dialog.
#pragma once

#include <windows.h>

#include <string>

#include "JxLPRSDK.h"
#include "LoginRules.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CLoadDevice : public ui::Dialog {
 public:
  CLoadDevice();
  ~CLoadDevice() override;

  // After OK: the connection handle and the address it was opened to.
  int Handle() const { return m_nHandle; }
  const std::wstring& Address() const { return m_strAddress; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC dc) override;

 private:
  static void JXLPR_CALL OnDeviceFound(const LPR_DEVICE_NET_INFO* device, void* user);
  // Marks the stream choice on the two stream buttons and stores it as
  // ResolutionRatio ("D1" for the sub stream, "1080P" for the main one).
  void SelectStream(bool subStream);
  void StartSearch();
  void FinishSearch();
  void SaveSettings(const std::wstring& boxText);
  // A left-button press at `screenPt` starts a drag unless it is on one of
  // the dialog's input controls.
  bool PressStartsDrag(POINT screenPt) const;

  ui::ComboBox m_cbAddress;
  std::wstring m_strUser;
  std::wstring m_strPassword;
  int m_nRemember = BST_UNCHECKED;
  int m_nHandle = 0;
  std::wstring m_strAddress;

  bool m_bSearching = false;
  LPR_FIND_HANDLE m_hFind = 0;
  FoundDeviceEntries m_found;

  bool m_bEnterDown = false;
  bool m_bDragging = false;
  POINT m_ptDragStart{};
  RECT m_rcDragStart{};

  ui::ColorButton m_btnOK, m_btnExit, m_btnSearch, m_btnMainStream, m_btnSubStream;
  ui::Brush m_brushBk;
  ui::Bitmap m_bmpBackground;
};
