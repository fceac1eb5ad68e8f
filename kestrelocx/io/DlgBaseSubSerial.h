// The serial port page: the settings of the camera's two serial ports, and
// the transparent channel of one port: bytes the camera pushes from that
// port are shown as text or hexadecimal, typed text or hexadecimal bytes
// are sent to it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "JxLPRSDK.h"
#include "IoRecordPage.h"
#include "win32ui/Controls.h"
#include "win32ui/Gdi.h"

// Posted to the page by the push thread when received text is waiting.
#define WM_SERIAL_RECEIVED (WM_USER + 140)

class CDlgBaseSubSerial : public CIoRecordPage {
 public:
  CDlgBaseSubSerial();
  ~CDlgBaseSubSerial() override;

  // Called by the host on tab selection: reads port 1 and, when that
  // succeeds, shows it.
  void LoadSerialParameter();
  // Forgets the settings read and the bytes received, and ends the
  // transparent channel of the connection that is gone.
  void ResetForNewConnection() override;
  // Shows the read record in the setting combo boxes. A save sends that
  // record with the lists the operator changed laid over it.
  void Refresh();
  bool ChannelOpen() const { return m_openPushId.load() != 0; }
  const std::wstring& ReceivedText() const { return m_received; }

  // Receives the pushed bytes (push-channel thread; `user` is the page).
  static void JXLPR_CALL RS485CallBack(LPR_HANDLE handle, int messageId, int length, const unsigned char* data,
                                       void* user);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool IsHookedEdit(int id) const override;
  void OnDestroy() override;

 private:
  // Notes what the six setting lists show (the record read, or saved).
  void NoteSettingsShown();
  void OnPortChange();
  void OnSave();
  void OnOpen();
  void OnClose();
  void OnSend();
  void TakeReceived();
  void CloseCallback();
  std::wstring PortName() const;

  LPR_SERIAL_PARAMETER m_working{};
  LPR_SERIAL_PARAMETER m_read{};
  ui::ComboBox m_port, m_baud, m_parity, m_stop, m_data, m_function, m_channel;
  ui::Font m_tipFont;
  std::wstring m_received;  // UI thread only

  // Shared with the push thread.
  std::mutex m_rxLock;
  std::wstring m_rxPending;  // received, not yet shown
  bool m_rxPosted = false;
  std::atomic<int> m_openPushId{0};  // push message id of the open port, 0 when closed
  std::atomic<bool> m_hexShow{false};
  std::atomic<HWND> m_target{nullptr};
};
