// The address change dialog (template 220, "修改相机IP"): the camera's new
// address and gateway, sent with the rest of its network settings as read
// when the dialog opened. The gateway field shows the camera's gateway.
#pragma once

#include <windows.h>

#include <string>

#include "JxLPRSDK.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CModifyAddr : public ui::Dialog {
 public:
  CModifyAddr();

  int m_nHandle = 0;           // set by the caller
  std::wstring m_strAddress;   // the camera's address, set by the caller

  // The settings as read at opening (valid when ConfigRead()).
  const LPR_NET_CONFIG& Config() const { return m_config; }
  bool ConfigRead() const { return m_bConfigRead; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  std::wstring FieldText(ui::IPAddress& field) const;

  LPR_NET_CONFIG m_config{};
  bool m_bConfigRead = false;
  std::wstring m_strOpenedGateway;  // the gateway the field showed at opening
  ui::IPAddress m_current, m_new, m_gateway;
  ui::ColorButton m_ok, m_cancel;
  ui::Brush m_brush;
};
