/*
 * Four settings pages, each fetching one camera record when loaded and sending it back with its
 * save button. Each keeps the record last read or saved in m_read and builds the record it sends
 * from it, laying over only the controls the operator changed since they were last noted as shown.
 * A failed read is noted, and every save is then refused until a read succeeds. After a successful
 * save the sent record becomes m_read and the controls are noted again, so the next save is
 * measured against it.
 */
#include "OutputPages.h"

#include <cstring>

#include "IoPageLook.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

namespace {

// Outputs a row of the matrix offers: all four for the plate events, the
// two switch outputs for the inputs.
int OutputsOf(int event) { return event < 5 ? 4 : 2; }

// Ids run four per event from IDC_OUT_BOX whether or not the row offers four: event 2, output 3 is
// IDC_OUT_BOX + 11, and event 5 uses only + 20 and + 21.
int BoxId(int event, int output) { return IDC_OUT_BOX + event * 4 + output; }

// The edit ids in the order of StrobeInput::times, so index i pairs each time text with its
// control.
const int kStrobeTimeIds[3] = {IDC_LED_TRIGGER, IDC_LED_DURATION, IDC_LED_DELAY};

}  // namespace

// ---- Output matrix -------------------------------------------------------------

CDlgBaseSubOutPut::CDlgBaseSubOutPut() : CIoRecordPage(IDD_IO_OUTPUT, Hook::None) {}

BOOL CDlgBaseSubOutPut::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_OUT_SAVE});
  return TRUE;
}

// Only the boxes a row offers are set and noted; events 5 and 6 never touch their third and fourth
// ids.
void CDlgBaseSubOutPut::ShowGrid(const OutputGrid& grid) {
  for (int e = 0; e < kOutputEvents; ++e)
    for (int o = 0; o < OutputsOf(e); ++o) {
      CheckDlgButton(BoxId(e, o), grid.box[e][o] ? BST_CHECKED : BST_UNCHECKED);
      NoteShown(BoxId(e, o));
    }
}

void CDlgBaseSubOutPut::LoadOutputParam() {
  // Cleared before the read so that a failed read leaves no box from an earlier read on show.
  ShowGrid(OutputGrid{});
  LPR_OUTPUT_PARAM rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetOutputParam(Handle(), &rec) == 1;
  NoteRead(ok);
  // On failure m_read keeps its previous record, but saves stay refused until a read succeeds.
  if (!ok) return;
  m_read = rec;
  ShowGrid(OutputGridFromRecord(rec));
}

// m_read is emptied so that a save after reconnecting cannot lay changes over the previous
// camera's record.
void CDlgBaseSubOutPut::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_read = LPR_OUTPUT_PARAM{};
}

bool CDlgBaseSubOutPut::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_OUT_SAVE && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CIoRecordPage::OnCommand(id, code, ctl);
}

void CDlgBaseSubOutPut::OnSave() {
  if (!SaveAllowed()) return;
  OutputGrid grid, changed;
  for (int e = 0; e < kOutputEvents; ++e)
    for (int o = 0; o < OutputsOf(e); ++o) {
      grid.box[e][o] = IsDlgButtonChecked(BoxId(e, o)) == BST_CHECKED;
      // changed marks the boxes touched since they were noted, so OutputRecordToSave takes only
      // those from grid.
      changed.box[e][o] = !Unchanged(BoxId(e, o));
    }
  const LPR_OUTPUT_PARAM rec = OutputRecordToSave(m_read, grid, changed);
  const bool ok = JxLPRClient_SetOutputParam(Handle(), &rec) == 1;
  if (ok) {
    // The record sent becomes the new baseline and the boxes are noted again, so a second save
    // without clicks sends the same bytes.
    m_read = rec;
    ShowGrid(grid);
  }
  Report(ok, {L"输出配置设置成功!", L"输出配置设置成功！", L"输出配置设置失败!", L"设置失败！", L"提示", MB_ICONEXCLAMATION});
}

// ---- Strobe light ----------------------------------------------------------------

CledCtl::CledCtl() : CIoRecordPage(IDD_IO_STROBE, Hook::WhileShown) {}

BOOL CledCtl::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_LED_SAVE});
  m_font.Reset(ui::CreateUiFont(20, FW_NORMAL));
  SetItemsFont(m_hWnd, {IDC_LED_TIP}, m_font);
  SetDlgItemText(IDC_LED_TIP,
                 L"         爆闪控制用于压地感抓拍识别的功能，需配合闪光灯（或爆闪灯）进行使用。“地感输入口”接地感信号输入，"
                 L"“爆闪控制口”接闪光灯触发信号输入端口。");
  return TRUE;
}

void CledCtl::ShowInput(const StrobeInput& in) {
  CheckDlgButton(IDC_LED_ENABLE, in.enable ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < 3; ++i) SetDlgItemText(kStrobeTimeIds[i], in.times[i]);
  CheckDlgButton(IDC_LED_INPUT1, in.input1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_INPUT2, in.input2 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_OUTPUT1, in.output1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_OUTPUT2, in.output2 ? BST_CHECKED : BST_UNCHECKED);
  // Noting every control after filling it makes each one count as unchanged until the operator
  // edits it.
  NoteShown({IDC_LED_ENABLE, IDC_LED_TRIGGER, IDC_LED_DURATION, IDC_LED_DELAY, IDC_LED_INPUT1, IDC_LED_INPUT2,
             IDC_LED_OUTPUT1, IDC_LED_OUTPUT2});
}

void CledCtl::LoadLedStrobe() {
  LPR_LED_STROBE rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetLedStrobe(Handle(), &rec) == 1;
  NoteRead(ok);
  if (!ok) return;
  m_read = rec;
  ShowInput(StrobeInputFromRecord(rec));
}

void CledCtl::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_read = LPR_LED_STROBE{};
}

bool CledCtl::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_LED_SAVE && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CIoRecordPage::OnCommand(id, code, ctl);
}

void CledCtl::OnSave() {
  if (!SaveAllowed()) return;
  StrobeInput in;
  for (int i = 0; i < 3; ++i) in.times[i] = GetDlgItemText(kStrobeTimeIds[i]);
  in.enable = IsDlgButtonChecked(IDC_LED_ENABLE) == BST_CHECKED;
  in.input1 = IsDlgButtonChecked(IDC_LED_INPUT1) == BST_CHECKED;
  in.input2 = IsDlgButtonChecked(IDC_LED_INPUT2) == BST_CHECKED;
  in.output1 = IsDlgButtonChecked(IDC_LED_OUTPUT1) == BST_CHECKED;
  in.output2 = IsDlgButtonChecked(IDC_LED_OUTPUT2) == BST_CHECKED;
  StrobeKept kept;
  // A time edit left as read is not checked again, so a value the camera holds outside the allowed
  // range does not block saving other changes.
  for (int i = 0; i < 3; ++i) kept.times[i] = Unchanged(kStrobeTimeIds[i]);
  kept.enable = Unchanged(IDC_LED_ENABLE);
  kept.input1 = Unchanged(IDC_LED_INPUT1);
  kept.input2 = Unchanged(IDC_LED_INPUT2);
  kept.output1 = Unchanged(IDC_LED_OUTPUT1);
  kept.output2 = Unchanged(IDC_LED_OUTPUT2);
  LPR_LED_STROBE rec;
  // A refusal leaves every field as the operator typed it.
  if (const wchar_t* refusal = LedStrobeToSave(m_read, kept, in, rec)) {
    Box(refusal, L"提示", MB_OK);
    return;
  }
  for (int i = 0; i < 3; ++i)
    if (!kept.times[i]) SetDlgItemText(kStrobeTimeIds[i], in.times[i]);  // empty times show "0"
  const bool ok = JxLPRClient_SetLedStrobe(Handle(), &rec) == 1;
  if (ok) {
    m_read = rec;
    // ShowInput shows in and notes all eight controls, so the record just sent is the baseline of
    // the next save.
    ShowInput(in);
  }
  Report(ok, {L"爆闪设置成功！", L"爆闪设置成功！", L"爆闪设置失败！", L"爆闪设置失败！", L"警告", MB_ICONEXCLAMATION});
}

// ---- Gate-open time -----------------------------------------------------------------

COpenDoorDelay::COpenDoorDelay() : CIoRecordPage(IDD_IO_DOORDELAY, Hook::None) {}

BOOL COpenDoorDelay::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_DOOR_SAVE});
  return TRUE;
}

void COpenDoorDelay::LoadDoorOpenDelay() {
  int32_t ms = 0;
  // Any nonzero reply counts as a successful read here.
  const bool ok = JxLPRClient_GetDoorOpenDelay(Handle(), &ms) != 0;
  NoteRead(ok);
  if (!ok) return;
  m_read = ms;
  // The time is shown as plain decimal and noted, so an untouched text sends m_read back
  // unchanged.
  SetDlgItemText(IDC_DOOR_TIME, std::to_wstring(ms));
  NoteShown(IDC_DOOR_TIME);
}

void COpenDoorDelay::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_read = 0;
}

bool COpenDoorDelay::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_DOOR_SAVE && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CIoRecordPage::OnCommand(id, code, ctl);
}

void COpenDoorDelay::OnSave() {
  if (!SaveAllowed()) return;
  // The time read goes back as read while its text is unchanged; a time
  // the operator typed is checked.
  int32_t ms = m_read;
  if (!Unchanged(IDC_DOOR_TIME)) {
    if (const wchar_t* refusal = GateOpenRefusal(GetDlgItemText(IDC_DOOR_TIME), ms)) {
      // The typed time stays for the operator to mend.
      Box(refusal, L"警告", MB_ICONEXCLAMATION);
      return;
    }
  }
  const bool ok = JxLPRClient_SetDoorOpenDelay(Handle(), &ms) == 1;
  if (ok) {
    m_read = ms;
    // Noting the edit after success makes the saved time the new baseline; the edit already shows
    // it.
    NoteShown(IDC_DOOR_TIME);
  }
  Report(ok,
         {L"开闸时间设置成功!", L"开闸时间设置成功！", L"开闸时间设置失败!", L"开闸时间设置失败！", L"提示",
          MB_ICONEXCLAMATION});
}

// ---- Special plates ------------------------------------------------------------------

CSetSpecialPlate::CSetSpecialPlate() : CIoRecordPage(IDD_IO_SPECIAL, Hook::None) {}

BOOL CSetSpecialPlate::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_SPC_SAVE});
  m_font.Reset(ui::CreateUiFont(20, FW_NORMAL));
  SetItemsFont(m_hWnd, {IDC_SPC_TIP}, m_font);
  SetDlgItemText(IDC_SPC_TIP,
                 L"      特殊车牌用于配合“输出配置”的功能菜单进行使用，通过特殊车牌可灵活控制不同类型车牌的开闸权限设置。");
  return TRUE;
}

void CSetSpecialPlate::LoadSpecialPlate() {
  // Boxes are unchecked before the read so that a failed read shows no kinds.
  for (int n = 0; n < kSpecialPlateKinds; ++n) CheckDlgButton(IDC_SPC_BOX + n, BST_UNCHECKED);
  LPR_SPECIAL_PLATE rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetSpecialPlate(Handle(), &rec) == 1;
  NoteRead(ok);
  if (!ok) return;
  m_read = rec;
  // ShowCheck checks a box only for a value of exactly 1; a kind read as 2 shows unchecked.
  for (int n = 0; n < kSpecialPlateKinds; ++n) ShowCheck(IDC_SPC_BOX + n, rec.special[n]);
}

void CSetSpecialPlate::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_read = LPR_SPECIAL_PLATE{};
}

bool CSetSpecialPlate::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_SPC_SAVE && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CIoRecordPage::OnCommand(id, code, ctl);
}

void CSetSpecialPlate::OnSave() {
  if (!SaveAllowed()) return;
  LPR_SPECIAL_PLATE rec = m_read;
  // LayCheck writes 1 or 0 only into kinds whose box was clicked, so a kind read as 2 goes back as
  // 2 unless the operator clicks its box.
  for (int n = 0; n < kSpecialPlateKinds; ++n) LayCheck(IDC_SPC_BOX + n, rec.special[n]);
  const bool ok = JxLPRClient_SetSpecialPlate(Handle(), &rec) == 1;
  if (ok) {
    m_read = rec;
    for (int n = 0; n < kSpecialPlateKinds; ++n) NoteShown(IDC_SPC_BOX + n);
  }
  Report(ok,
         {L"特殊车牌设置成功!", L"特殊车牌设置成功！", L"特殊车牌设置失败!", L"特殊车牌设置失败！", L"警告",
          MB_ICONEXCLAMATION});
}
