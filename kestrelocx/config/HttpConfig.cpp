/*
 * Shows and writes three groups of a camera's network settings: the message queue server, the
 * platform TCP server, and the HTTP push together with the JPEG quality. Each Load method reads
 * its group into a kept record (m_mq, m_tcp, m_post, m_quality) and sets a read flag, then moves
 * the values into the members that DoDataExchange ties to the controls. Each save refuses until
 * its group has been read. It then builds a record from the controls, lays it over the kept record
 * through LayOverRead with each field's control, sends it, and reports the result with that
 * group's SaveOutcome texts. ResetForNewConnection clears the records, the flags and the controls
 * between cameras.
 */
#include "HttpConfig.h"

#include <cstring>

#include "JxLPRSDK.h"
#include "res/ServerPages.h"

namespace {

// One set of texts for each save group, handed to Report along with that group's result.
const SaveOutcome kSaveQueue{L" 队列服务器设置成功！", L" 队列服务器设置成功", L"队列服务器设置失败！",
                             L"队列服务器设置失败！", L"警告"};
const SaveOutcome kSavePlatform{L"平台服务器连接信息设置成功！", L"平台服务器连接信息设置成功",
                                L"平台服务器连接信息设置失败！", L"平台服务器连接信息设置失败！", L"警告"};
const SaveOutcome kSavePush{L"http推送配置信息设置成功！", L"http推送配置信息设置成功", L"http推送配置信息设置失败！",
                            L"http推送配置信息设置失败！", L"警告"};
// Shown when BuildPlatformTcp or BuildHttpPostMsg refuses the typed port.
const wchar_t kPortRange[] = L"请输入一个从1到65535的正整数!";

// Turns a flag into the check state that DoDataExchange shows.
int Checked(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

}  // namespace

CHttpConfig::CHttpConfig() : CConfigPage(IDD_CFG_HTTP) {}

void CHttpConfig::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Clearing the read flags makes every save refuse until the new camera's group has been read.
  m_mqRead = m_tcpRead = m_postRead = m_qualityRead = false;
  m_mq = LPR_NET_RABBITMQ{};
  m_tcp = LPR_NET_PLATFORM_TCP{};
  m_post = LPR_NET_HTTP_POST_MSG{};
  m_quality = 0;
  // A group whose read fails on the next camera shows nothing of the camera
  // before (each group's read shows all groups' values).
  m_nMqEnable = m_nHeartbeat = m_nPushEnable = m_nPushResults = m_nWithPictures = BST_UNCHECKED;
  // -1 selects no item in the three lists.
  m_nQuality = m_nResend = m_nTimeout = -1;
  for (std::wstring* text : {&m_strMqIp, &m_strMqUser, &m_strMqPassword, &m_strTcpIp, &m_strTcpPort, &m_strTcpId,
                             &m_strPushPort, &m_strPushServer})
    text->clear();
  EmptyControls({IDC_HTTP_MQ_ENABLE, IDC_HTTP_MQ_IP, IDC_HTTP_MQ_USER, IDC_HTTP_MQ_PASSWORD, IDC_HTTP_TCP_HEARTBEAT,
                 IDC_HTTP_TCP_IP, IDC_HTTP_TCP_PORT, IDC_HTTP_TCP_ID, IDC_HTTP_PUSH_ENABLE, IDC_HTTP_PUSH_PORT,
                 IDC_HTTP_TIMEOUT, IDC_HTTP_RESEND, IDC_HTTP_PUSH_RESULTS, IDC_HTTP_WITH_PICTURES, IDC_HTTP_QUALITY,
                 IDC_HTTP_PUSH_SERVER});
}

BOOL CHttpConfig::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_HTTP_PUSH_SAVE, IDC_HTTP_TCP_SAVE, IDC_HTTP_MQ_SAVE});
  // They show what the camera holds and go back unchanged.
  EnableItem(IDC_HTTP_MQ_USER, false);
  EnableItem(IDC_HTTP_MQ_PASSWORD, false);
  HWND resend = GetDlgItem(IDC_HTTP_RESEND), timeout = GetDlgItem(IDC_HTTP_TIMEOUT);
  // These two lists are filled once here; the quality list is refilled at each read instead.
  for (const wchar_t* text : {L"不重发", L"1", L"2", L"3", L"4", L"5"})
    ::SendMessageW(resend, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  for (const wchar_t* text : {L"1S", L"2S", L"3S", L"4S", L"5S"})
    ::SendMessageW(timeout, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Writes the members, still empty or at their defaults, into the controls once the lists hold
  // their items.
  UpdateData(FALSE);
  return TRUE;
}

void CHttpConfig::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_HTTP_MQ_ENABLE, m_nMqEnable);
  dx.AddressText(IDC_HTTP_MQ_IP, m_strMqIp);
  dx.Text(IDC_HTTP_MQ_USER, m_strMqUser);
  dx.Text(IDC_HTTP_MQ_PASSWORD, m_strMqPassword);
  dx.Check(IDC_HTTP_TCP_HEARTBEAT, m_nHeartbeat);
  dx.Text(IDC_HTTP_TCP_PORT, m_strTcpPort);
  dx.AddressText(IDC_HTTP_TCP_IP, m_strTcpIp);
  dx.Text(IDC_HTTP_TCP_ID, m_strTcpId);
  dx.Check(IDC_HTTP_PUSH_ENABLE, m_nPushEnable);
  dx.Text(IDC_HTTP_PUSH_PORT, m_strPushPort);
  dx.CBIndex(IDC_HTTP_TIMEOUT, m_nTimeout);
  dx.CBIndex(IDC_HTTP_RESEND, m_nResend);
  dx.Check(IDC_HTTP_PUSH_RESULTS, m_nPushResults);
  dx.Check(IDC_HTTP_WITH_PICTURES, m_nWithPictures);
  dx.CBIndex(IDC_HTTP_QUALITY, m_nQuality);
  dx.Text(IDC_HTTP_PUSH_SERVER, m_strPushServer);
}

void CHttpConfig::LoadRabbitmq() {
  // The controls are read into the members first, because the UpdateData(FALSE) below writes every
  // member back; the other groups then keep what is on screen and not older member values.
  UpdateData(TRUE);
  LPR_NET_RABBITMQ rec;
  // Zeroed, so any field the SDK leaves untouched is zero and not stack contents.
  std::memset(&rec, 0, sizeof(rec));
  m_mqRead = JxLPRClient_GetNetRabbitmq(Handle(), &rec) == 1;
  MarkRead(m_mqRead);
  // A failed read leaves the members and the controls as they were.
  if (!m_mqRead) return;
  m_mq = rec;
  m_nMqEnable = Checked(rec.enable == 1);
  // 48 is the length handed to FieldToWide here; the TCP group uses 49 and the push server 199.
  m_strMqIp = FieldToWide(rec.ip, 48);
  m_strMqUser = FieldToWide(rec.user, 48);
  m_strMqPassword = FieldToWide(rec.password, 48);
  UpdateData(FALSE);
  NoteShown({IDC_HTTP_MQ_IP, IDC_HTTP_MQ_USER, IDC_HTTP_MQ_PASSWORD});
}

void CHttpConfig::LoadPlatformTcp() {
  UpdateData(TRUE);
  LPR_NET_PLATFORM_TCP rec;
  std::memset(&rec, 0, sizeof(rec));
  m_tcpRead = JxLPRClient_GetNetPlatformTcp(Handle(), &rec) == 1;
  if (!m_tcpRead) return;
  m_tcp = rec;
  m_nHeartbeat = Checked(rec.heartbeat == 1);
  m_strTcpIp = FieldToWide(rec.ip, 49);
  // The port is shown in decimal, so 8080 becomes L"8080".
  m_strTcpPort = std::to_wstring(rec.port);
  m_strTcpId = FieldToWide(rec.deviceId, 49);
  UpdateData(FALSE);
  NoteShown({IDC_HTTP_TCP_IP, IDC_HTTP_TCP_PORT, IDC_HTTP_TCP_ID});
}

void CHttpConfig::LoadHttpPost() {
  UpdateData(TRUE);
  int32_t quality = 0;
  // The quality read counts any nonzero result as success, where the other reads need 1.
  m_qualityRead = JxLPRClient_GetJpegQuality(Handle(), &quality) != 0;
  if (m_qualityRead) {
    HWND list = GetDlgItem(IDC_HTTP_QUALITY);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kJpegQualityCount; ++i)
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(JpegQualityText(i).c_str()));
    m_quality = quality;
    // A quality outside the list shows no item while m_quality keeps the value: with five items, 7
    // gives index -1 and 7 is kept.
    m_nQuality = quality >= 0 && quality < kJpegQualityCount ? quality : -1;
  }
  LPR_NET_HTTP_POST_MSG rec;
  std::memset(&rec, 0, sizeof(rec));
  // The push group is read even when the quality read failed; each part has its own flag.
  m_postRead = JxLPRClient_GetNetHttpPostMsg(Handle(), &rec) == 1;
  if (m_postRead) {
    m_post = rec;
    m_nPushEnable = Checked(rec.enable == 1);
    m_nPushResults = Checked(rec.pushResults == 1);
    m_nWithPictures = Checked(rec.withPictures == 1);
    m_strPushPort = std::to_wstring(rec.port);
    // A value no item fits shows no item and goes back as read.
    m_nResend = m_resendRead.Read(rec.resendCount, HttpResendIndex(rec.resendCount));
    m_nTimeout = m_timeoutRead.Read(rec.timeout, HttpTimeoutIndex(rec.timeout));
    m_strPushServer = FieldToWide(rec.server, 199);
  }
  UpdateData(FALSE);
  if (m_postRead) {
    NoteShown({IDC_HTTP_PUSH_PORT, IDC_HTTP_PUSH_SERVER});
    // The quality list follows the picture switch as read and is enabled only when pictures are
    // pushed.
    EnableItem(IDC_HTTP_QUALITY, rec.withPictures == 1);
  }
}

bool CHttpConfig::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only button clicks are handled here; every other notification goes to the base page.
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_HTTP_MQ_SAVE:
      OnSaveRabbitmq();
      return true;
    case IDC_HTTP_TCP_SAVE:
      OnSavePlatformTcp();
      return true;
    case IDC_HTTP_PUSH_SAVE:
      OnSaveHttpPost();
      return true;
    case IDC_HTTP_PUSH_RESULTS:
      // 231 keeps its check while greyed out.
      EnableItem(IDC_HTTP_WITH_PICTURES, IsDlgButtonChecked(IDC_HTTP_PUSH_RESULTS) == BST_CHECKED);
      return true;
    case IDC_HTTP_WITH_PICTURES:
      EnableItem(IDC_HTTP_QUALITY, IsDlgButtonChecked(IDC_HTTP_WITH_PICTURES) == BST_CHECKED);
      return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CHttpConfig::OnSaveRabbitmq() {
  // The user and password fields cannot be edited: unread, they would
  // overwrite the camera's credentials with empty texts.
  if (!CheckReadBeforeSave(m_mqRead)) return;
  UpdateData(TRUE);
  // QueueInput carries the control values to BuildRabbitmq, which makes the record.
  QueueInput in;
  in.enable = m_nMqEnable == BST_CHECKED;
  in.ip = m_strMqIp;
  in.user = m_strMqUser;
  in.password = m_strMqPassword;
  // Each KEPT_FIELD pairs a control with its record field, so LayOverRead can take each value
  // either from the built record or from m_mq.
  const LPR_NET_RABBITMQ rec =
      LayOverRead(m_mq, BuildRabbitmq(in),
                  {KEPT_FIELD(IDC_HTTP_MQ_ENABLE, LPR_NET_RABBITMQ, enable), KEPT_FIELD(IDC_HTTP_MQ_IP, LPR_NET_RABBITMQ, ip),
                   KEPT_FIELD(IDC_HTTP_MQ_USER, LPR_NET_RABBITMQ, user),
                   KEPT_FIELD(IDC_HTTP_MQ_PASSWORD, LPR_NET_RABBITMQ, password)});
  Report(JxLPRClient_SetNetRabbitmq(Handle(), &rec) == 1, kSaveQueue);
}

void CHttpConfig::OnSavePlatformTcp() {
  if (!CheckReadBeforeSave(m_tcpRead)) return;
  UpdateData(TRUE);
  PlatformInput in;
  in.heartbeat = m_nHeartbeat == BST_CHECKED;
  in.ip = m_strTcpIp;
  in.port = m_strTcpPort;
  in.deviceId = m_strTcpId;
  // portTyped tells BuildPlatformTcp whether the operator typed over the port that was shown.
  in.portTyped = !Unchanged(IDC_HTTP_TCP_PORT);
  // The device id must fit the camera's field before anything is built or sent.
  if (!CheckTextsStorable({&in.deviceId})) return;
  LPR_NET_PLATFORM_TCP shown;
  if (!BuildPlatformTcp(in, shown)) {
    // The refusal leaves the typed port for the operator to mend.
    Box(kPortRange, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  const LPR_NET_PLATFORM_TCP rec = LayOverRead(
      m_tcp, shown,
      {KEPT_FIELD(IDC_HTTP_TCP_HEARTBEAT, LPR_NET_PLATFORM_TCP, heartbeat),
       KEPT_FIELD(IDC_HTTP_TCP_PORT, LPR_NET_PLATFORM_TCP, port), KEPT_FIELD(IDC_HTTP_TCP_IP, LPR_NET_PLATFORM_TCP, ip),
       KEPT_FIELD(IDC_HTTP_TCP_ID, LPR_NET_PLATFORM_TCP, deviceId)});
  // Report shows the group's success or failure texts according to the SDK's result.
  Report(JxLPRClient_SetNetPlatformTcp(Handle(), &rec) == 1, kSavePlatform);
}

void CHttpConfig::OnSaveHttpPost() {
  if (!CheckReadBeforeSave(m_postRead)) return;
  UpdateData(TRUE);
  HttpPushInput in;
  in.enable = m_nPushEnable == BST_CHECKED;
  in.pushResults = m_nPushResults == BST_CHECKED;
  in.withPictures = m_nWithPictures == BST_CHECKED;
  // With pictures the quality goes too: it is written back only as the
  // latest read brought it.
  if (in.withPictures && !CheckReadBeforeSave(m_qualityRead)) return;
  in.port = m_strPushPort;
  in.resendIndex = m_nResend;
  in.timeoutIndex = m_nTimeout;
  // The resend and timeout read states go along, so a value that no item showed can go back as
  // read.
  in.resendRead = m_resendRead;
  in.timeoutRead = m_timeoutRead;
  in.server = m_strPushServer;
  in.portTyped = !Unchanged(IDC_HTTP_PUSH_PORT);
  // The port and the server are checked before anything is sent: a
  // refused save sends nothing, the quality neither.
  if (!CheckTextsStorable({&in.server})) return;
  LPR_NET_HTTP_POST_MSG shown;
  if (!BuildHttpPostMsg(in, shown)) {
    Box(kPortRange, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  if (in.withPictures) {
    // The quality read goes back as read until the operator picks one, also
    // a quality the list cannot show (no item selected). Its success is
    // not reported on its own: the save reports one outcome, a success only
    // when the push settings are taken too.
    const int32_t quality = Unchanged(IDC_HTTP_QUALITY) ? m_quality : m_nQuality;
    // A failed quality write ends the save before the push settings are sent.
    if (JxLPRClient_SetJpegQuality(Handle(), &quality) == 0) {
      Status(L"图像质量设置, 失败!");
      Box(L"设置失败！\r\n\r\n设置照片质量失败，请重试！", L"警告", MB_ICONEXCLAMATION);
      return;
    }
  }
  const LPR_NET_HTTP_POST_MSG rec = LayOverRead(
      m_post, shown,
      {KEPT_FIELD(IDC_HTTP_PUSH_ENABLE, LPR_NET_HTTP_POST_MSG, enable),
       KEPT_FIELD(IDC_HTTP_PUSH_PORT, LPR_NET_HTTP_POST_MSG, port),
       KEPT_FIELD(IDC_HTTP_TIMEOUT, LPR_NET_HTTP_POST_MSG, timeout),
       KEPT_FIELD(IDC_HTTP_RESEND, LPR_NET_HTTP_POST_MSG, resendCount),
       KEPT_FIELD(IDC_HTTP_PUSH_RESULTS, LPR_NET_HTTP_POST_MSG, pushResults),
       KEPT_FIELD(IDC_HTTP_WITH_PICTURES, LPR_NET_HTTP_POST_MSG, withPictures),
       KEPT_FIELD(IDC_HTTP_PUSH_SERVER, LPR_NET_HTTP_POST_MSG, server)});
  // The push record goes out after the quality when pictures are pushed; without pictures the
  // quality is not written at all.
  Report(JxLPRClient_SetNetHttpPostMsg(Handle(), &rec) == 1, kSavePush);
}
