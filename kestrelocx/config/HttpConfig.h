// The HTTP push page: three groups saved on their own, the message-queue
// server, the platform TCP server and the HTTP push of results with the
// camera's JPEG quality. With the message hook and the key filter.
#pragma once

#include "ConfigPage.h"
#include "ServerPageRules.h"

class CHttpConfig : public CConfigPage {
 public:
  CHttpConfig();

  // Called in this order when the tab is selected.
  void LoadRabbitmq();
  void LoadPlatformTcp();
  void LoadHttpPost();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSaveRabbitmq();
  void OnSavePlatformTcp();
  void OnSaveHttpPost();

  int m_nMqEnable = 0, m_nHeartbeat = 0, m_nPushEnable = 0, m_nPushResults = 0, m_nWithPictures = 0;
  int m_nQuality = -1, m_nResend = -1, m_nTimeout = -1;
  KeptChoice m_resendRead, m_timeoutRead;
  std::wstring m_strMqIp, m_strMqUser, m_strMqPassword;
  std::wstring m_strTcpIp, m_strTcpPort, m_strTcpId;
  std::wstring m_strPushPort, m_strPushServer;
  // The latest read of each group succeeded: a group writes back only then.
  bool m_mqRead = false, m_tcpRead = false, m_postRead = false, m_qualityRead = false;
  // The latest read of each group: its save sends it with the operator's
  // changes laid over.
  LPR_NET_RABBITMQ m_mq{};
  LPR_NET_PLATFORM_TCP m_tcp{};
  LPR_NET_HTTP_POST_MSG m_post{};
  int32_t m_quality = 0;
};
