// The control's own login page: logs into the camera whose address the
// container gave with SetConnectIP and hands the connection to the control.
#pragma once

#include <windows.h>

#include <string>

#include "win32ui/ColorButton.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CKestrelCtrl;

class CLoadDevice : public ui::Page {
 public:
  CLoadDevice();

  // The control that shows the page; it gets the connection after a
  // successful login.
  void SetOwner(CKestrelCtrl* owner) { m_pOwner = owner; }
  // Result of the last login attempt (a handle, 0, or a refusal below 0).
  int Handle() const { return m_nHandle; }
  // The camera address of the last login attempt (ANSI).
  const char* Address() const { return m_szAddress; }
  // The user name of the last successful login (empty before one).
  const std::wstring& LoginUser() const { return m_strLoginUser; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override {}
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  void OnPaint() override;

 private:
  void LayoutControls();
  // Marks the stream choice on the two stream buttons and stores it as
  // ResolutionRatio ("D1" for the sub-stream, "1080P" for the main one).
  void SelectStream(bool subStream);
  void SaveSettings();

  std::wstring m_strUser;
  std::wstring m_strPassword;
  std::wstring m_strLoginUser;
  int m_nRemember = BST_UNCHECKED;
  CKestrelCtrl* m_pOwner = nullptr;
  int m_nHandle = 0;
  char m_szAddress[100] = {};
  ui::ColorButton m_btnOK, m_btnCancel, m_btnSubStream, m_btnMainStream;
  ui::Brush m_brushWhite;
  ui::Bitmap m_bmpBackground;
};
