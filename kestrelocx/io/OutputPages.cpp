#include "OutputPages.h"

#include <cstring>

#include "IoPageLook.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

namespace {

// Outputs a row of the matrix offers: all four for the plate events, the
// two switch outputs for the inputs.
int OutputsOf(int event) { return event < 5 ? 4 : 2; }

int BoxId(int event, int output) { return IDC_OUT_BOX + event * 4 + output; }

const int kStrobeTimeIds[3] = {IDC_LED_TRIGGER, IDC_LED_DURATION, IDC_LED_DELAY};

}  // namespace

// ---- Output matrix -------------------------------------------------------------

CDlgBaseSubOutPut::CDlgBaseSubOutPut() : CIoRecordPage(IDD_IO_OUTPUT, Hook::None) {}

BOOL CDlgBaseSubOutPut::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  ColorButtons({IDC_OUT_SAVE});
  return TRUE;
}

void CDlgBaseSubOutPut::ShowGrid(const OutputGrid& grid) const {
  for (int e = 0; e < kOutputEvents; ++e)
    for (int o = 0; o < OutputsOf(e); ++o) CheckDlgButton(BoxId(e, o), grid.box[e][o] ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgBaseSubOutPut::LoadOutputParam() {
  ShowGrid(OutputGrid{});
  LPR_OUTPUT_PARAM rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetOutputParam(Handle(), &rec) == 1;
  NoteRead(ok);
  if (ok) ShowGrid(OutputGridFromRecord(rec));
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
  OutputGrid grid;
  for (int e = 0; e < kOutputEvents; ++e)
    for (int o = 0; o < OutputsOf(e); ++o) grid.box[e][o] = IsDlgButtonChecked(BoxId(e, o)) == BST_CHECKED;
  const LPR_OUTPUT_PARAM rec = OutputRecordFromGrid(grid);
  Report(JxLPRClient_SetOutputParam(Handle(), &rec) == 1,
         {L"输出配置设置成功!", L"输出配置设置成功！", L"输出配置设置失败!", L"设置失败！", L"提示", MB_ICONEXCLAMATION});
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

void CledCtl::ShowInput(const StrobeInput& in) const {
  CheckDlgButton(IDC_LED_ENABLE, in.enable ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < 3; ++i) SetDlgItemText(kStrobeTimeIds[i], in.times[i]);
  CheckDlgButton(IDC_LED_INPUT1, in.input1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_INPUT2, in.input2 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_OUTPUT1, in.output1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LED_OUTPUT2, in.output2 ? BST_CHECKED : BST_UNCHECKED);
}

void CledCtl::LoadLedStrobe() {
  LPR_LED_STROBE rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetLedStrobe(Handle(), &rec) == 1;
  NoteRead(ok);
  if (ok) ShowInput(StrobeInputFromRecord(rec));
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
  LPR_LED_STROBE rec;
  const wchar_t* refusal = BuildLedStrobe(in, rec);
  for (int i = 0; i < 3; ++i) SetDlgItemText(kStrobeTimeIds[i], in.times[i]);  // empty times show "0"
  if (refusal) {
    Box(refusal, L"提示", MB_OK);
    return;
  }
  const bool ok = JxLPRClient_SetLedStrobe(Handle(), &rec) == 1;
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
  const bool ok = JxLPRClient_GetDoorOpenDelay(Handle(), &ms) != 0;
  NoteRead(ok);
  if (ok) SetDlgItemText(IDC_DOOR_TIME, std::to_wstring(ms));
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
  int32_t ms = 0;
  if (const wchar_t* refusal = GateOpenRefusal(GetDlgItemText(IDC_DOOR_TIME), ms)) {
    Box(refusal, L"警告", MB_ICONEXCLAMATION);
    SetDlgItemText(IDC_DOOR_TIME, L"");
    return;
  }
  Report(JxLPRClient_SetDoorOpenDelay(Handle(), &ms) == 1,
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
  for (int n = 0; n < kSpecialPlateKinds; ++n) CheckDlgButton(IDC_SPC_BOX + n, BST_UNCHECKED);
  LPR_SPECIAL_PLATE rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetSpecialPlate(Handle(), &rec) == 1;
  NoteRead(ok);
  if (!ok) return;
  for (int n = 0; n < kSpecialPlateKinds; ++n)
    CheckDlgButton(IDC_SPC_BOX + n, rec.special[n] == 1 ? BST_CHECKED : BST_UNCHECKED);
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
  LPR_SPECIAL_PLATE rec;
  std::memset(&rec, 0, sizeof(rec));
  for (int n = 0; n < kSpecialPlateKinds; ++n) rec.special[n] = IsDlgButtonChecked(IDC_SPC_BOX + n) == BST_CHECKED ? 1 : 0;
  Report(JxLPRClient_SetSpecialPlate(Handle(), &rec) == 1,
         {L"特殊车牌设置成功!", L"特殊车牌设置成功！", L"特殊车牌设置失败!", L"特殊车牌设置失败！", L"警告",
          MB_ICONEXCLAMATION});
}
