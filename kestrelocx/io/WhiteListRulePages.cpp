/*
 * Two tab pages that read camera settings into radio buttons and write them back. The use page
 * reads three values: the whitelist-check record, the offline billing flag and the door type. The
 * matching page reads the match record. Each value read is kept together with whether the read
 * succeeded. NoteShown sets the button states that Unchanged later compares with, so a save sends
 * a value exactly as read until the operator changes its buttons. A successful save stores the
 * value sent and marks its buttons shown again. ResetForNewConnection clears every kept value.
 */
#include "WhiteListRulePages.h"

#include <cstring>

#include "res/IoPages.h"

namespace {

// Indexed by mode, so a mode read as 0 to 2 selects its button directly.
const int kModeButtons[3] = {IDC_WLC_OFF, IDC_WLC_ON, IDC_WLC_OFFLINE};  // by mode 0, 1, 2
// Indexed by MatchButtons::mode. kLengthButtons below is indexed by length minus one, for lengths
// 1 to 3.
const int kMatchModeButtons[3] = {IDC_WLM_EXACT, IDC_WLM_SIMILAR, IDC_WLM_FUZZY};
const int kLengthButtons[3] = {IDC_WLM_LEN1, IDC_WLM_LEN2, IDC_WLM_LEN3};

}  // namespace

// ---- Whitelist use ---------------------------------------------------------

CWhiteListCheck::CWhiteListCheck() : CIoRecordPage(IDD_IO_WLCHECK, Hook::None) {}

BOOL CWhiteListCheck::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_WLC_SAVE, IDC_WLC_BILL_SAVE});
  return TRUE;
}

void CWhiteListCheck::LoadWhitelistCheck() {
  // A value that could not be read is shown as none rather than as "off"
  // or "exit", so that a save never writes what the camera did not say.
  LPR_WHITELIST_CHECK check;
  std::memset(&check, 0, sizeof(check));
  // Any nonzero result counts as read here, while the other getters require exactly 1. A failed
  // read zeroes m_check, so a later save starts from an all-zero record.
  m_checkRead = JxLPRClient_GetWhitelistCheck(Handle(), &check) != 0;
  m_check = m_checkRead ? check : LPR_WHITELIST_CHECK{};
  for (int id : kModeButtons) CheckDlgButton(id, BST_UNCHECKED);
  // A mode outside 0 to 2 leaves all three mode buttons unchecked.
  if (m_checkRead && check.mode >= 0 && check.mode <= 2) CheckDlgButton(kModeButtons[check.mode], BST_CHECKED);
  int32_t billing = 0;
  m_billingRead = JxLPRClient_GetNetEnableTuoji(Handle(), &billing) == 1;
  m_billing = m_billingRead ? billing : 0;
  const int billingChoice = BillingChoiceFromRead(m_billingRead, billing);
  // A choice other than 0 or 1 leaves both billing buttons unchecked.
  CheckDlgButton(IDC_WLC_BILL_OFF, billingChoice == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_WLC_BILL_ON, billingChoice == 1 ? BST_CHECKED : BST_UNCHECKED);
  int32_t door = 0;
  m_doorRead = JxLPRClient_GetDoorType(Handle(), &door) == 1;
  m_door = m_doorRead ? door : 0;
  m_lane = LaneFromDoorType(m_doorRead, door);
  ShowLane();
  // Marks the buttons as just shown, so the save handlers treat their current states as not yet
  // picked by the operator.
  NoteLaneShown();
  NoteShown({IDC_WLC_OFF, IDC_WLC_ON, IDC_WLC_OFFLINE, IDC_WLC_BILL_OFF, IDC_WLC_BILL_ON});
}

void CWhiteListCheck::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_lane = LaneKind::Unknown;
  m_check = LPR_WHITELIST_CHECK{};
  m_checkRead = m_billingRead = m_doorRead = false;
  m_billing = m_door = 0;
  // The kept state is cleared even before the dialog exists. Buttons are updated only once it
  // does.
  if (!m_hWnd) return;
  for (int id : kModeButtons) CheckDlgButton(id, BST_UNCHECKED);
  CheckDlgButton(IDC_WLC_BILL_OFF, BST_UNCHECKED);
  CheckDlgButton(IDC_WLC_BILL_ON, BST_UNCHECKED);
  ShowLane();
}

void CWhiteListCheck::ShowLane() {
  CheckDlgButton(IDC_WLC_ENTRANCE, m_lane == LaneKind::Entrance ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_WLC_EXIT, m_lane == LaneKind::Exit ? BST_CHECKED : BST_UNCHECKED);
}

void CWhiteListCheck::NoteLaneShown() { NoteShown({IDC_WLC_ENTRANCE, IDC_WLC_EXIT}); }

bool CWhiteListCheck::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return CIoRecordPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_WLC_OFFLINE:
    case IDC_WLC_ON:
    case IDC_WLC_OFF:
      // The mode buttons are kept mutually exclusive by hand.
      for (int b : kModeButtons) CheckDlgButton(b, b == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
      // On enables the lane buttons and off disables them. Offline leaves them enabled or disabled
      // as they were.
      if (id != IDC_WLC_OFFLINE) {
        EnableItem(IDC_WLC_ENTRANCE, id == IDC_WLC_ON);
        EnableItem(IDC_WLC_EXIT, id == IDC_WLC_ON);
      }
      return true;
    case IDC_WLC_ENTRANCE:
      m_lane = LaneKind::Entrance;
      ShowLane();
      return true;
    case IDC_WLC_EXIT:
      m_lane = LaneKind::Exit;
      ShowLane();
      return true;
    case IDC_WLC_SAVE:
      OnSaveWhitelist();
      return true;
    case IDC_WLC_BILL_SAVE:
      OnSaveBilling();
      return true;
    default:
      return CIoRecordPage::OnCommand(id, code, ctl);
  }
}

void CWhiteListCheck::OnSaveWhitelist() {
  // The mode read goes back as read (with the rest of its record) until
  // the operator picks a mode.
  LPR_WHITELIST_CHECK check = m_check;
  // The mode is resent as read only if a read succeeded and no mode button changed since.
  const bool modeKept = m_checkRead && Unchanged({IDC_WLC_OFF, IDC_WLC_ON, IDC_WLC_OFFLINE});
  if (!modeKept) {
    check.mode = WhitelistModeFromButtons(IsDlgButtonChecked(IDC_WLC_OFFLINE) == BST_CHECKED,
                                          IsDlgButtonChecked(IDC_WLC_ON) == BST_CHECKED,
                                          IsDlgButtonChecked(IDC_WLC_OFF) == BST_CHECKED);
  }
  // A negative mode from the buttons means none is checked.
  if (check.mode < 0 && !modeKept) {
    // The camera's mode was never read and none was chosen.
    RefuseUnreadSave();
    return;
  }
  // The lane kind goes first; it is written only when known (read from the
  // camera or chosen here), and its failure fails the save. The door type
  // read goes back as read until the operator picks a lane.
  bool ok = true;
  const bool laneKept = m_doorRead && Unchanged({IDC_WLC_ENTRANCE, IDC_WLC_EXIT});
  // If unchanged, the door type goes back as read. Otherwise it is derived from the lane picked.
  const int32_t door = laneKept ? m_door : DoorTypeOf(m_lane);
  const bool doorSent = laneKept || m_lane != LaneKind::Unknown;
  // With an unknown lane and no kept door type, no door write happens and `ok` stays true.
  if (doorSent) ok = JxLPRClient_SetDoorType(Handle(), &door) == 1;
  // The check record is written even if the door write failed.
  const bool checkOk = JxLPRClient_SetWhitelistCheck(Handle(), &check) == 1;
  // Each half updates its kept value and button states only when its own write succeeded.
  if (doorSent && ok) {
    m_door = door;
    m_doorRead = true;
    NoteLaneShown();
  }
  if (checkOk) {
    m_check = check;
    m_checkRead = true;
    NoteShown({IDC_WLC_OFF, IDC_WLC_ON, IDC_WLC_OFFLINE});
  }
  // Success is reported only when both writes succeeded.
  ok = checkOk && ok;
  Report(ok, {L"白名单验证设置成功！", L"白名单验证设置成功！", L"白名单验证设置失败！", L"白名单验证设置失败！",
              L"警告", MB_ICONEXCLAMATION});
}

void CWhiteListCheck::OnSaveBilling() {
  const bool on = IsDlgButtonChecked(IDC_WLC_BILL_ON) == BST_CHECKED;
  const bool off = IsDlgButtonChecked(IDC_WLC_BILL_OFF) == BST_CHECKED;
  // The value read goes back as read until the operator picks a choice.
  const bool kept = m_billingRead && Unchanged({IDC_WLC_BILL_OFF, IDC_WLC_BILL_ON});
  // Refused only when nothing was read and neither billing button is checked.
  if (!kept && !on && !off) {
    // The camera's setting was never read and none was chosen.
    RefuseUnreadSave();
    return;
  }
  // For example, a value read as 1 with untouched buttons sends 1. After the operator checks off,
  // it sends 0.
  const int32_t value = kept ? m_billing : (on ? 1 : 0);
  const bool ok = JxLPRClient_SetNetEnableTuoji(Handle(), &value) == 1;
  if (ok) {
    m_billing = value;
    m_billingRead = true;
    NoteShown({IDC_WLC_BILL_OFF, IDC_WLC_BILL_ON});
  }
  Report(ok, {L"脱机计费功能设置成功！", L"脱机计费功能设置成功！", L"脱机计费功能设置失败！", L"脱机计费功能设置失败！",
              L"警告", MB_ICONEXCLAMATION});
}

// ---- Whitelist matching ------------------------------------------------------

CWhiteListMatch::CWhiteListMatch() : CIoRecordPage(IDD_IO_WLMATCH, Hook::None) {}

BOOL CWhiteListMatch::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_WLM_SAVE});
  return TRUE;
}

MatchButtons CWhiteListMatch::ReadButtons() const {
  MatchButtons b;
  // If several mode buttons are checked, the last one checked in the list wins.
  for (int m = 0; m < 3; ++m)
    if (IsDlgButtonChecked(kMatchModeButtons[m]) == BST_CHECKED) b.mode = m;
  // The loop runs from 3 down to 1, so the lowest checked length wins: with LEN1 and LEN3 checked,
  // the length is 1.
  for (int l = 3; l >= 1; --l)  // the first checked one counts
    if (IsDlgButtonChecked(kLengthButtons[l - 1]) == BST_CHECKED) b.length = l;
  b.ignoreChinese = IsDlgButtonChecked(IDC_WLM_IGNORE) == BST_CHECKED;
  return b;
}

void CWhiteListMatch::ShowButtons(const MatchButtons& b) {
  // A mode or length outside the button ranges leaves that group unchecked.
  for (int m = 0; m < 3; ++m) CheckDlgButton(kMatchModeButtons[m], b.mode == m ? BST_CHECKED : BST_UNCHECKED);
  for (int l = 1; l <= 3; ++l) CheckDlgButton(kLengthButtons[l - 1], b.length == l ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_WLM_IGNORE, b.ignoreChinese ? BST_CHECKED : BST_UNCHECKED);
  for (int id : kMatchModeButtons) NoteShown(id);
  for (int id : kLengthButtons) NoteShown(id);
  NoteShown(IDC_WLM_IGNORE);
}

void CWhiteListMatch::LoadWhitelistMatch() {
  // Cleared before the read, so a failed read shows no mode and no length. m_read then keeps its
  // earlier value.
  for (int id : kMatchModeButtons) CheckDlgButton(id, BST_UNCHECKED);
  for (int id : kLengthButtons) CheckDlgButton(id, BST_UNCHECKED);
  LPR_WHITELIST_MATCH rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetWhitelistMatch(Handle(), &rec) == 1;
  NoteRead(ok);
  if (!ok) return;
  m_read = rec;
  ShowButtons(MatchButtonsFromRecord(rec));
}

void CWhiteListMatch::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_read = LPR_WHITELIST_MATCH{};
}

bool CWhiteListMatch::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return CIoRecordPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_WLM_EXACT:
    case IDC_WLM_SIMILAR:
      // Exact and similar clear the length buttons. Fuzzy below leaves them as they are.
      for (int b : kMatchModeButtons) CheckDlgButton(b, b == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
      for (int b : kLengthButtons) CheckDlgButton(b, BST_UNCHECKED);
      return true;
    case IDC_WLM_FUZZY:
      for (int b : kMatchModeButtons) CheckDlgButton(b, b == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
      return true;
    case IDC_WLM_LEN1:
    case IDC_WLM_LEN2:
    case IDC_WLM_LEN3:
      for (int b : kLengthButtons) CheckDlgButton(b, b == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
      return true;
    case IDC_WLM_SAVE:
      OnSave();
      return true;
    default:
      return CIoRecordPage::OnCommand(id, code, ctl);
  }
}

void CWhiteListMatch::OnSave() {
  if (!SaveAllowed()) return;
  MatchButtons b = ReadButtons();
  const bool modeKept = Unchanged({IDC_WLM_EXACT, IDC_WLM_SIMILAR, IDC_WLM_FUZZY});
  const bool lengthKept = Unchanged({IDC_WLM_LEN1, IDC_WLM_LEN2, IDC_WLM_LEN3});
  // Combines the last record read with the buttons. Each group marked unchanged is taken from
  // m_read.
  const LPR_WHITELIST_MATCH rec = MatchRecordToSave(m_read, b, modeKept, lengthKept, Unchanged(IDC_WLM_IGNORE));
  // The length buttons are redrawn from `b` before the send, so they show it even if the save
  // fails.
  if (!(modeKept && lengthKept)) {
    // The length the save gives a fuzzy mode shows checked.
    for (int l = 1; l <= 3; ++l) CheckDlgButton(kLengthButtons[l - 1], b.length == l ? BST_CHECKED : BST_UNCHECKED);
  }
  const bool ok = JxLPRClient_SetWhitelistMatch(Handle(), &rec) == 1;
  if (ok) {
    // After a successful send, the record sent becomes the new baseline and the buttons are marked
    // shown again.
    m_read = rec;
    ShowButtons(b);
  }
  Report(ok, {L"白名单模糊匹配设置成功!", L"白名单模糊匹配设置成功！", L"白名单模糊匹配设置失败!",
              L"白名单模糊匹配设置失败！", L"提示", MB_ICONEXCLAMATION});
}
