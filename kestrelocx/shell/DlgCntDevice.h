// The control's device search dialog: lists the cameras that the library's
// device search finds (one row per MAC, in numeric address order), changes
// the network settings of a found camera, and asks the main window to
// connect to an address.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "JxLPRSDK.h"
#include "Widgets.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"

// The block each row carries: a copy of the record the search reported.
struct FOUND_DEVICE_ITEM {
  int32_t unused;
  LPR_DEVICE_NET_INFO info;
};
static_assert(sizeof(FOUND_DEVICE_ITEM) == 308, "FOUND_DEVICE_ITEM is 308 bytes");

class DlgCntDevice : public ui::Dialog {
 public:
  DlgCntDevice();
  ~DlgCntDevice() override;

  // The main window, which gets MAINWND_CONNECT_DEVICE.
  void SetMainWindow(HWND mainWnd) { m_hMainWnd = mainWnd; }
  // Set while the dialog is open.
  bool IsOpen() const { return m_bOpen != 0; }
  bool IsSearching() const { return m_nSearching != 0; }

  // The search functions (the library's by default); a test gives its own so
  // that no probe leaves the machine.
  using StartFindFn = LPR_FIND_HANDLE(JXLPR_CALL*)(LPR_FindDeviceCallBack, void*);
  using StopFindFn = int(JXLPR_CALL*)(LPR_FIND_HANDLE);
  void UseSearchFunctions(StartFindFn start, StopFindFn stop) {
    m_pfnStartFind = start;
    m_pfnStopFind = stop;
  }
  // The network change (the library's by default), likewise.
  using UpdateNetworkFn = int(JXLPR_CALL*)(const LPR_DEVICE_NET_INFO*);
  void UseNetworkChangeFunction(UpdateNetworkFn update) { m_pfnUpdateNetwork = update; }

  // The rows as shown: address text and MAC text of each block.
  int RowCount() const;
  std::wstring RowAddress(int row) const;
  const FOUND_DEVICE_ITEM* RowItem(int row) const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  static void JXLPR_CALL OnDeviceFound(const LPR_DEVICE_NET_INFO* device, void* user);
  void OnDeviceFoundItem(FOUND_DEVICE_ITEM* item);
  void OnRowClicked(int row);
  void OnSearchButton();
  void StopSearch();
  void ClearRows();
  void OnConnect();
  void OnConnectFailed();
  void OnConnected();
  void OnModifyNetwork();
  void OnClose();
  void ResetAddressFields();

  ui::ListView m_lstDevices;
  ui::IPAddress m_ipAddress;
  CSubNetMask m_ipMask;
  ui::IPAddress m_ipGateway;
  ui::ComboBox m_cbDhcp;
  StartFindFn m_pfnStartFind = &JxLPRClient_StartFindDevice;
  StopFindFn m_pfnStopFind = &JxLPRClient_StopFindDevice;
  UpdateNetworkFn m_pfnUpdateNetwork = &JxLPRClient_UpdateNetworkParam;
  HWND m_hMainWnd = nullptr;
  int32_t m_nSearching = 0;
  LPR_FIND_HANDLE m_hFind = 0;
  int32_t m_nCountdown = 0;
  int32_t m_nSelectedTail = 0;
  uint8_t m_bOpen = 0;
  bool m_bConnectPending = false;  // "连接" was pressed and no answer came back yet
};
