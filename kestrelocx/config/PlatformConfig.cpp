/*
 * Runs the P2P and GA/T 1400 pages, each built around one camera record. A load reads the record
 * with the JxLPRClient get call and passes the outcome to MarkRead. It then keeps the record in
 * m_read, fills the page's members from it and shows them with UpdateData(FALSE). A save stops
 * unless a read succeeded, takes the controls back with UpdateData(TRUE) and builds a record with
 * the ServerPageRules builders. It then lays that record over m_read with LayOverRead, sends it
 * with the set call and shows the outcome through Report. ResetForNewConnection empties m_read and
 * the controls between cameras.
 */
#include "PlatformConfig.h"

#include <cstring>

#include "JxLPRSDK.h"
#include "res/ServerPages.h"

namespace {

// The texts a P2P save reports with: two for success, two for failure and a warning title.
const SaveOutcome kSaveP2P{L" P2P设置成功！", L" P2P设置成功", L"P2P设置失败！", L"P2P设置失败！", L"警告"};
// The GA/T 1400 page reports with the texts of the HTTP push group.
const SaveOutcome kSaveGat{L"http推送配置信息设置成功！", L"http推送配置信息设置成功", L"http推送配置信息设置失败！",
                           L"http推送配置信息设置失败！", L"警告"};

}  // namespace

// Only a click of this page's save button is handled here; every other command goes to the base
// page.
bool CUnhookedConfigPage::OnCommand(UINT id, UINT code, HWND ctl) {
  if (static_cast<int>(id) == m_saveId && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

// ---------------------------------------------------------------- P2P

CP2PConfig::CP2PConfig() : CUnhookedConfigPage(IDD_CFG_P2P, IDC_P2P_SAVE) {}

// The record of the previous camera is dropped, so nothing of it can be laid under a save for the
// next one.
void CP2PConfig::ResetForNewConnection() {
  CUnhookedConfigPage::ResetForNewConnection();
  m_read = LPR_P2P_INFO{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_P2P_ENABLE, IDC_P2P_USER, IDC_P2P_PASSWORD, IDC_P2P_SERVER, IDC_P2P_RELAY});
}

BOOL CP2PConfig::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_P2P_SAVE});
  return TRUE;
}

// Ties the members to the controls: the loads call UpdateData(FALSE) after filling the members,
// and the saves call UpdateData(TRUE) before reading them.
void CP2PConfig::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_P2P_ENABLE, m_nEnable);
  dx.Text(IDC_P2P_USER, m_strUser);
  dx.Text(IDC_P2P_PASSWORD, m_strPassword);
  dx.Text(IDC_P2P_SERVER, m_strServer);
  dx.Text(IDC_P2P_RELAY, m_strRelay);
}

void CP2PConfig::LoadP2PInfo() {
  LPR_P2P_INFO rec;
  std::memset(&rec, 0, sizeof(rec));
  // The SDK call reports success with 1; any other value counts as a failed read, after which the
  // controls keep whatever they showed.
  const bool ok = JxLPRClient_GetP2PInfo(Handle(), &rec) == 1;
  MarkRead(ok);
  if (!ok) return;
  m_read = rec;
  // Any nonzero enable shows the box checked.
  m_nEnable = rec.enable != 0 ? BST_CHECKED : BST_UNCHECKED;
  m_strUser = FieldToWide(rec.user, 100);
  m_strPassword = FieldToWide(rec.password, 100);
  m_strServer = FieldToWide(rec.server, 100);
  m_strRelay = FieldToWide(rec.relayServer, 100);
  UpdateData(FALSE);
  // Only the text controls are noted as shown; the enable box is not.
  NoteShown({IDC_P2P_USER, IDC_P2P_PASSWORD, IDC_P2P_SERVER, IDC_P2P_RELAY});
}

void CP2PConfig::OnSave() {
  // Without a successful read there is no record to lay the changes over, so nothing is sent.
  if (!CheckReadBeforeSave()) return;
  UpdateData(TRUE);
  P2PInput in;
  in.enable = m_nEnable == BST_CHECKED;
  in.user = m_strUser;
  in.password = m_strPassword;
  in.server = m_strServer;
  in.relay = m_strRelay;
  // A refused text stops the save before any record is built.
  if (!CheckTextsStorable({&in.user, &in.password, &in.server, &in.relay})) return;
  // The built record is laid over the last read, each listed field tied to the control it comes
  // from.
  const LPR_P2P_INFO rec = LayOverRead(
      m_read, BuildP2PInfo(in),
      {KEPT_FIELD(IDC_P2P_ENABLE, LPR_P2P_INFO, enable), KEPT_FIELD(IDC_P2P_USER, LPR_P2P_INFO, user),
       KEPT_FIELD(IDC_P2P_PASSWORD, LPR_P2P_INFO, password), KEPT_FIELD(IDC_P2P_SERVER, LPR_P2P_INFO, server),
       KEPT_FIELD(IDC_P2P_RELAY, LPR_P2P_INFO, relayServer)});
  Report(JxLPRClient_SetP2PInfo(Handle(), &rec) == 1, kSaveP2P);
}

// ---------------------------------------------------------------- GA/T 1400

CGAT1400Config::CGAT1400Config() : CUnhookedConfigPage(IDD_CFG_GAT1400, IDC_GAT_SAVE) {}

void CGAT1400Config::ResetForNewConnection() {
  CUnhookedConfigPage::ResetForNewConnection();
  m_read = LPR_GAT1400_MSG{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_GAT_ENABLE, IDC_GAT_TIMEOUT});
}

BOOL CGAT1400Config::OnInitDialog() {
  CConfigPage::OnInitDialog();
  // Item i stands for (i + 1) * 10 seconds, as in BuildGat1400Msg and Gat1400TimeoutIndex: "30S"
  // is index 2 and is sent as 30.
  HWND list = GetDlgItem(IDC_GAT_TIMEOUT);
  for (const wchar_t* text : {L"10S", L"20S", L"30S", L"40S", L"50S"})
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ColorButtons({IDC_GAT_SAVE});
  return TRUE;
}

void CGAT1400Config::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_GAT_ENABLE, m_nEnable);
  dx.Text(IDC_GAT_DEVICE_ID, m_strDeviceId);
  dx.Text(IDC_GAT_SERVER, m_strServer);
  dx.Text(IDC_GAT_PORT, m_strPort);
  dx.Text(IDC_GAT_REGISTER, m_strRegister);
  dx.Text(IDC_GAT_RECORD, m_strRecord);
  dx.Text(IDC_GAT_UNREGISTER, m_strUnregister);
  dx.Text(IDC_GAT_KEEPALIVE, m_strKeepalive);
  dx.Text(IDC_GAT_USER, m_strUser);
  dx.Text(IDC_GAT_PASSWORD, m_strPassword);
  dx.CBIndex(IDC_GAT_TIMEOUT, m_nTimeout);
}

// Taking the controls first makes m_nEnable and m_nTimeout match what is shown, so the
// UpdateData(FALSE) below leaves both as they were when the read fails.
void CGAT1400Config::LoadGAT1400Msg() {
  UpdateData(TRUE);
  LPR_GAT1400_MSG rec;
  // Zeroing matters here because the texts are filled from the record even after a failed read.
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetGAT1400Msg(Handle(), &rec) == 1;
  MarkRead(ok);
  if (ok) {
    m_read = rec;
    // Only an enable of exactly 1 shows the box checked.
    m_nEnable = rec.enable == 1 ? BST_CHECKED : BST_UNCHECKED;
  }
  // Whatever the result: after a failed read the texts are empty and the port "0".
  m_strKeepalive = FieldToWide(rec.keepaliveAddress, sizeof(rec.keepaliveAddress));
  m_strPassword = FieldToWide(rec.password, sizeof(rec.password));
  m_strDeviceId = FieldToWide(rec.deviceId, sizeof(rec.deviceId));
  m_strUser = FieldToWide(rec.user, sizeof(rec.user));
  m_strUnregister = FieldToWide(rec.unregisterAddress, sizeof(rec.unregisterAddress));
  m_strRecord = FieldToWide(rec.recordAddress, sizeof(rec.recordAddress));
  m_strRegister = FieldToWide(rec.registerAddress, sizeof(rec.registerAddress));
  m_strServer = FieldToWide(rec.server, sizeof(rec.server));
  m_strPort = std::to_wstring(rec.port);
  // A time-out no item fits shows no item and goes back as read.
  if (ok) m_nTimeout = m_timeoutRead.Read(rec.timeout, Gat1400TimeoutIndex(rec.timeout));
  UpdateData(FALSE);
  // The texts are noted as shown only after a successful read.
  if (ok)
    NoteShown({IDC_GAT_DEVICE_ID, IDC_GAT_SERVER, IDC_GAT_PORT, IDC_GAT_REGISTER, IDC_GAT_RECORD,
                       IDC_GAT_UNREGISTER, IDC_GAT_KEEPALIVE, IDC_GAT_USER, IDC_GAT_PASSWORD});
}

void CGAT1400Config::OnSave() {
  // A failed read empties the texts: nothing to write back then.
  if (!CheckReadBeforeSave()) return;
  UpdateData(TRUE);
  Gat1400Input in;
  in.enable = m_nEnable == BST_CHECKED;
  in.timeoutIndex = m_nTimeout;
  in.timeoutRead = m_timeoutRead;
  in.port = m_strPort;
  in.server = m_strServer;
  in.deviceId = m_strDeviceId;
  in.user = m_strUser;
  in.password = m_strPassword;
  in.registerAddress = m_strRegister;
  in.recordAddress = m_strRecord;
  in.unregisterAddress = m_strUnregister;
  in.keepaliveAddress = m_strKeepalive;
  // An untouched port is not parsed, and BuildGat1400Msg then leaves 0 in the built record.
  in.portTyped = !Unchanged(IDC_GAT_PORT);
  if (!CheckTextsStorable({&in.server, &in.deviceId, &in.user, &in.password, &in.registerAddress, &in.recordAddress,
                           &in.unregisterAddress, &in.keepaliveAddress}))
    return;
  LPR_GAT1400_MSG shown;
  // The only refusal is a typed port whose leading number LeadingPortText puts outside 1..65535,
  // such as "0", "-80" or "70000".
  if (!BuildGat1400Msg(in, shown)) {
    // The refusal leaves the typed port for the operator to mend.
    Box(L"请输入一个从1到65535的正整数!", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  const LPR_GAT1400_MSG rec = LayOverRead(
      m_read, shown,
      {KEPT_FIELD(IDC_GAT_ENABLE, LPR_GAT1400_MSG, enable), KEPT_FIELD(IDC_GAT_SERVER, LPR_GAT1400_MSG, server),
       KEPT_FIELD(IDC_GAT_PORT, LPR_GAT1400_MSG, port), KEPT_FIELD(IDC_GAT_DEVICE_ID, LPR_GAT1400_MSG, deviceId),
       KEPT_FIELD(IDC_GAT_TIMEOUT, LPR_GAT1400_MSG, timeout), KEPT_FIELD(IDC_GAT_USER, LPR_GAT1400_MSG, user),
       KEPT_FIELD(IDC_GAT_PASSWORD, LPR_GAT1400_MSG, password),
       KEPT_FIELD(IDC_GAT_REGISTER, LPR_GAT1400_MSG, registerAddress),
       KEPT_FIELD(IDC_GAT_RECORD, LPR_GAT1400_MSG, recordAddress),
       KEPT_FIELD(IDC_GAT_UNREGISTER, LPR_GAT1400_MSG, unregisterAddress),
       KEPT_FIELD(IDC_GAT_KEEPALIVE, LPR_GAT1400_MSG, keepaliveAddress)});
  // A return of 1 from SetGAT1400Msg is taken as success.
  Report(JxLPRClient_SetGAT1400Msg(Handle(), &rec) == 1, kSaveGat);
}
