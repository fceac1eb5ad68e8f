/*
 * The image page: exposure and gain, the four picture sliders, and the strong-light switch with
 * its values and time window. LoadImageSettings reads each record on its own, keeps it with its
 * own read flag and notes the controls it filled. Each save checks only its own flag, starts from
 * the record it read and lays over it only the controls the operator changed, so a failed read of
 * one group blocks only that group's save. The strong-light switch is the one setting sent at
 * once, on its click.
 */
#include "DlgBaseSubImg.h"

#include <cstring>

#include "res/DevicePages.h"

namespace {

// Status and box texts for each save; a strong-light save sends kSaveBlc with its values, and
// kSaveWindow when it sends the window alone.
const SaveOutcome kSaveExpGain{L"参数设置成功!", L"参数设置成功！", L"参数设置失败!", L"参数设置失败！"};
const SaveOutcome kSaveBase{L"图像基本参数设置成功!", L"图像基本参数设置成功！", L"图像基本参数设置失败!",
                            L"图像基本参数设置失败！"};
const SaveOutcome kSaveBlc{L"强光抑制参数设置成功!", L"强光抑制参数设置成功！", L"强光抑制参数设置失败!",
                           L"强光抑制参数设置失败！"};
const SaveOutcome kSaveWindow{L"时间参数设置成功!", L"时间参数设置成功！", L"时间参数设置失败!", L"时间参数设置失败！"};

// Automatic gain, manual gain, automatic exposure, manual exposure.
const int kExpGainIds[4] = {IDC_IMG_AUTO_GAIN, IDC_IMG_MANUAL_GAIN, IDC_IMG_AUTO_EXPOSURE, IDC_IMG_MANUAL_EXPOSURE};
// Parallel to m_track and kTrackTextIds: slider i shows its value in kTrackTextIds[i], and the
// load, save and defaults take the picture values in this order, brightness first.
const int kTrackIds[4] = {IDC_IMG_BRIGHTNESS, IDC_IMG_CONTRAST, IDC_IMG_SATURATION, IDC_IMG_SHARPNESS};
const int kTrackTextIds[4] = {IDC_IMG_BRIGHTNESS_TEXT, IDC_IMG_CONTRAST_TEXT, IDC_IMG_SATURATION_TEXT,
                              IDC_IMG_SHARPNESS_TEXT};
// Ambient, highlight, target: the order of the text array CheckBlcValues gets.
const int kBlcIds[3] = {IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET};
// Start hour, start minute, end hour, end minute: the order the load takes the window record's
// fields in.
const int kTimeIds[4] = {IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE};

}  // namespace

CDlgBaseSubImg::CDlgBaseSubImg() : CConfigPage(IDD_DEV_IMAGE) {}

void CDlgBaseSubImg::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Every read flag off and every read record zeroed, so no save can send the last camera's values
  // before the new camera is read.
  m_bExpRead = m_bBaseRead = m_bWindowRead = m_bBlcValuesRead = false;
  m_readExp = LPR_EXP_GAIN{};
  m_readBase = LPR_IMG_BASE{};
  m_readBlc = LPR_BLC_PARA{};
  m_readWindow = LPR_BLC_TIME_PARA{};
  // A failed read of the next camera shows nothing of the camera before:
  // no mode, blank fields, the sliders at their lowest without a value.
  EmptyControls({IDC_IMG_GAIN_AUTO, IDC_IMG_GAIN_MANUAL, IDC_IMG_SHUTTER_AUTO, IDC_IMG_SHUTTER_MANUAL, kExpGainIds[0],
                 kExpGainIds[1], kExpGainIds[2], kExpGainIds[3], kTrackIds[0], kTrackIds[1], kTrackIds[2], kTrackIds[3],
                 kTrackTextIds[0], kTrackTextIds[1], kTrackTextIds[2], kTrackTextIds[3], IDC_IMG_BLC_ENABLE, kBlcIds[0],
                 kBlcIds[1], kBlcIds[2], kTimeIds[0], kTimeIds[1], kTimeIds[2], kTimeIds[3]});
}

BOOL CDlgBaseSubImg::OnInitDialog() {
  CConfigPage::OnInitDialog();
  for (int i = 0; i < 4; ++i) {
    m_track[i].SubclassDlgItem(kTrackIds[i], m_hWnd);
    // The sliders span 1..100 and start at 50; FALSE skips the redraw while the dialog is being
    // built.
    m_track[i].SetRange(1, 100, FALSE);
    m_track[i].SetPos(50);
  }
  ColorButtons({IDC_IMG_EXP_SAVE, IDC_IMG_BASE_SAVE, IDC_IMG_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_BLC_DEFAULTS,
                IDC_IMG_TIME_CHECK});
  // The four number fields as constructed: gains 1, exposures 1000.
  const wchar_t* start[4] = {L"1", L"1", L"1000", L"1000"};
  for (int i = 0; i < 4; ++i) SetDlgItemText(kExpGainIds[i], start[i]);
  const wchar_t* window[4] = {L"00", L"00", L"23", L"59"};
  for (int i = 0; i < 4; ++i) SetDlgItemText(kTimeIds[i], window[i]);
  // The window fields and their check stay disabled until the strong-light switch turns on.
  EnableItems({IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE, IDC_IMG_TIME_CHECK},
              false);
  return TRUE;
}

void CDlgBaseSubImg::EnableItems(std::initializer_list<int> ids, bool enable) const {
  for (int id : ids) EnableItem(id, enable);
}

void CDlgBaseSubImg::ShowTrackValue(int index, int value) const {
  SetDlgItemText(kTrackTextIds[index], std::to_wstring(value));
}

void CDlgBaseSubImg::LoadImageSettings() {
  // The flags are cleared first, so a group whose read fails this time refuses its save even after
  // an earlier read succeeded.
  m_bExpRead = m_bBaseRead = m_bWindowRead = m_bBlcValuesRead = false;
  LPR_EXP_GAIN exp;
  std::memset(&exp, 0, sizeof(exp));
  // The exposure and base reads succeed on any non-zero result; the strong-light reads below
  // succeed only on exactly 1.
  if (JxLPRClient_GetExpGain(Handle(), &exp) != 0) {
    m_bExpRead = true;
    m_readExp = exp;
    OnGainMode(exp.gainMode != 0);
    OnShutterMode(exp.shutterMode != 0);
    const int values[4] = {exp.autoMaxGain, exp.manualGain, exp.autoMaxExposure, exp.manualExposure};
    for (int i = 0; i < 4; ++i) SetDlgItemText(kExpGainIds[i], std::to_wstring(values[i]));
    NoteShown({IDC_IMG_GAIN_AUTO, IDC_IMG_GAIN_MANUAL, IDC_IMG_SHUTTER_AUTO, IDC_IMG_SHUTTER_MANUAL, kExpGainIds[0],
               kExpGainIds[1], kExpGainIds[2], kExpGainIds[3]});
  }
  LPR_IMG_BASE base;
  std::memset(&base, 0, sizeof(base));
  if (JxLPRClient_GetImgBase(Handle(), &base) != 0) {
    m_bBaseRead = true;
    m_readBase = base;
    const int values[4] = {base.brightness, base.contrast, base.saturation, base.sharpness};
    for (int i = 0; i < 4; ++i) {
      m_track[i].SetPos(values[i]);
      ShowTrackValue(i, values[i]);
    }
    // A value outside the sliders' range shows at its end and goes back as read.
    NoteShown({kTrackIds[0], kTrackIds[1], kTrackIds[2], kTrackIds[3]});
  }
  int32_t blc = 0;
  // The switch has no read flag and is not noted: a failed read leaves the check box as it was.
  if (JxLPRClient_GetBLCPara(Handle(), &blc) == 1) {
    const bool on = blc == 1;
    CheckDlgButton(IDC_IMG_BLC_ENABLE, on ? BST_CHECKED : BST_UNCHECKED);
    // While strong light is on, the exposure save is disabled.
    EnableItem(IDC_IMG_EXP_SAVE, !on);
    EnableItems({IDC_IMG_BLC_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET,
                 IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE},
                on);
  }
  LPR_BLC_TIME_PARA window;
  std::memset(&window, 0, sizeof(window));
  if (JxLPRClient_GetBLCTimePARA(Handle(), &window) == 1) {
    m_bWindowRead = true;
    m_readWindow = window;
    const int values[4] = {window.startHour, window.startMinute, window.endHour, window.endMinute};
    for (int i = 0; i < 4; ++i) SetDlgItemText(kTimeIds[i], TwoDigits(values[i]));
    NoteShown({kTimeIds[0], kTimeIds[1], kTimeIds[2], kTimeIds[3]});
  }
  // For R9040D the exposure group and the switch stay disabled whatever the read gave.
  if (Model() == ImageModel::R9040D) {
    // The exposure and gain group is read-only for this model.
    EnableItems({IDC_IMG_AUTO_GAIN, IDC_IMG_MANUAL_GAIN, IDC_IMG_AUTO_EXPOSURE, IDC_IMG_MANUAL_EXPOSURE,
                 IDC_IMG_BLC_ENABLE, IDC_IMG_SHUTTER_AUTO, IDC_IMG_GAIN_AUTO, IDC_IMG_EXP_SAVE},
                false);
  } else {
    EnableItems({IDC_IMG_AUTO_GAIN, IDC_IMG_MANUAL_GAIN, IDC_IMG_AUTO_EXPOSURE, IDC_IMG_MANUAL_EXPOSURE,
                 IDC_IMG_BLC_ENABLE},
                true);
  }
  // The value controls start disabled and are enabled again only with the switch checked and
  // HasBlcValues true; the window fields keep the state the switch read gave them.
  EnableItems({IDC_IMG_BLC_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET}, false);
  if (IsDlgButtonChecked(IDC_IMG_BLC_ENABLE) == BST_CHECKED) {
    if (HasBlcValues()) {
      EnableItems({IDC_IMG_BLC_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET}, true);
      LoadBlcValues();
    } else {
      // Without values only the save is enabled, and that save then sends the window alone.
      EnableItem(IDC_IMG_BLC_SAVE, true);
    }
  }
}

void CDlgBaseSubImg::LoadBlcValues() {
  LPR_BLC_PARA values;
  std::memset(&values, 0, sizeof(values));
  // The flag follows this read alone; when it fails, the kept values and the fields stay as they
  // were.
  m_bBlcValuesRead = JxLPRClient_GetBLCPARA(Handle(), &values) != 0;
  if (!m_bBlcValuesRead) return;
  m_readBlc = values;
  SetDlgItemText(IDC_IMG_AMBIENT, std::to_wstring(values.ambientBrightness));
  SetDlgItemText(IDC_IMG_HIGHLIGHT, std::to_wstring(values.highlight));
  SetDlgItemText(IDC_IMG_TARGET, std::to_wstring(values.targetBrightness));
  NoteShown({IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET});
}

// With manual true the manual radio is checked and only the manual field is enabled; the load
// passes gainMode != 0.
void CDlgBaseSubImg::OnGainMode(bool manual) {
  CheckDlgButton(IDC_IMG_GAIN_AUTO, manual ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(IDC_IMG_GAIN_MANUAL, manual ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(IDC_IMG_AUTO_GAIN, !manual);
  EnableItem(IDC_IMG_MANUAL_GAIN, manual);
}

void CDlgBaseSubImg::OnShutterMode(bool manual) {
  CheckDlgButton(IDC_IMG_SHUTTER_AUTO, manual ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(IDC_IMG_SHUTTER_MANUAL, manual ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(IDC_IMG_AUTO_EXPOSURE, !manual);
  EnableItem(IDC_IMG_MANUAL_EXPOSURE, manual);
}

bool CDlgBaseSubImg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // A WM_HSCROLL with a null lParam comes from the window's own scroll bar, not a trackbar, and
  // goes to the base.
  if (msg != WM_HSCROLL || !lp) return CConfigPage::OnMessage(msg, wp, lp, result);
  // A trackbar moved: its value in its text.
  for (int i = 0; i < 4; ++i) {
    // Only the moved slider's text changes; nothing is sent until the picture settings are saved.
    if (reinterpret_cast<HWND>(lp) == m_track[i].m_hWnd) ShowTrackValue(i, m_track[i].GetPos());
  }
  result = 0;
  return true;
}

bool CDlgBaseSubImg::OnCommand(UINT id, UINT code, HWND ctl) {
  // Anything but a click, and any id not listed below, goes to the base.
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_IMG_SHUTTER_AUTO:
    case IDC_IMG_SHUTTER_MANUAL:
      EnableItem(IDC_IMG_AUTO_EXPOSURE, id == IDC_IMG_SHUTTER_AUTO);
      EnableItem(IDC_IMG_MANUAL_EXPOSURE, id == IDC_IMG_SHUTTER_MANUAL);
      return true;
    case IDC_IMG_GAIN_AUTO:
    case IDC_IMG_GAIN_MANUAL:
      EnableItem(IDC_IMG_AUTO_GAIN, id == IDC_IMG_GAIN_AUTO);
      EnableItem(IDC_IMG_MANUAL_GAIN, id == IDC_IMG_GAIN_MANUAL);
      return true;
    case IDC_IMG_EXP_SAVE:
      OnSaveExpGain();
      return true;
    case IDC_IMG_BASE_SAVE:
      OnSaveBase();
      return true;
    case IDC_IMG_DEFAULTS:
      OnDefaults();
      return true;
    case IDC_IMG_BLC_ENABLE:
      OnBlcSwitch();
      return true;
    case IDC_IMG_BLC_SAVE:
      OnSaveBlc();
      return true;
    case IDC_IMG_BLC_DEFAULTS:
      OnBlcDefaults();
      return true;
    case IDC_IMG_TIME_CHECK:
      OnCheckTime();
      return true;
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgBaseSubImg::OnSaveExpGain() {
  if (!CheckReadBeforeSave(m_bExpRead)) return;
  ExpGainInput input;
  // input.value[i] follows kExpGainIds: automatic gain, manual gain, automatic exposure, manual
  // exposure.
  for (int i = 0; i < 4; ++i) input.value[i] = GetDlgItemText(kExpGainIds[i]);
  input.gainManual = IsDlgButtonChecked(IDC_IMG_GAIN_MANUAL) == BST_CHECKED;
  input.shutterManual = IsDlgButtonChecked(IDC_IMG_SHUTTER_MANUAL) == BST_CHECKED;
  // Only what the operator typed is checked: a value still showing as read
  // goes back as the camera gave it. A refusal leaves the field as typed.
  for (int i = 0; i < 4; ++i) input.typed[i] = !Unchanged(kExpGainIds[i]);
  LPR_EXP_GAIN shown;
  const FieldCheck check = CheckExpGain(Model(), input, shown);
  if (!check.ok()) {
    // A refusal whose reset text equals what was typed gets a plain box; the others get an
    // exclamation box.
    const bool notDigits = check.reset == input.value[check.field];
    Box(check.message, L"提示", notDigits ? MB_OK : MB_ICONEXCLAMATION);
    return;
  }
  // A mode the radios show as manual (any value but 0) goes back as read.
  LPR_EXP_GAIN rec = m_readExp;
  // Both radios of a pair are tested, so a change on either takes the mode shown.
  LayOver(*this, {IDC_IMG_GAIN_AUTO, IDC_IMG_GAIN_MANUAL}, rec.gainMode, shown.gainMode);
  LayOver(*this, {IDC_IMG_SHUTTER_AUTO, IDC_IMG_SHUTTER_MANUAL}, rec.shutterMode, shown.shutterMode);
  LayOver(*this, {kExpGainIds[0]}, rec.autoMaxGain, shown.autoMaxGain);
  LayOver(*this, {kExpGainIds[1]}, rec.manualGain, shown.manualGain);
  LayOver(*this, {kExpGainIds[2]}, rec.autoMaxExposure, shown.autoMaxExposure);
  LayOver(*this, {kExpGainIds[3]}, rec.manualExposure, shown.manualExposure);
  // Only a result of exactly 1 counts as saved.
  Report(JxLPRClient_SetExpGain(Handle(), &rec) == 1, kSaveExpGain);
}

void CDlgBaseSubImg::OnSaveBase() {
  if (!CheckReadBeforeSave(m_bBaseRead)) return;
  LPR_IMG_BASE rec = m_readBase;
  int32_t* fields[4] = {&rec.brightness, &rec.contrast, &rec.saturation, &rec.sharpness};
  // GetPos counts only for a slider whose position differs from what the read put there.
  for (int i = 0; i < 4; ++i) LayOver(*this, {kTrackIds[i]}, *fields[i], m_track[i].GetPos());
  Report(JxLPRClient_SetImgBase(Handle(), &rec) == 1, kSaveBase);
}

void CDlgBaseSubImg::OnDefaults() {
  // The defaults only fill the controls; nothing is sent until a save, which then takes each
  // default that differs from what was read.
  const ImageDefaultValues d = ImageDefaults(Model());
  OnGainMode(false);
  // OnGainMode(false) disabled the manual gain field; enabling it again leaves both gain fields
  // editable.
  EnableItem(IDC_IMG_MANUAL_GAIN, true);
  SetDlgItemText(IDC_IMG_AUTO_GAIN, std::to_wstring(d.gain));
  SetDlgItemText(IDC_IMG_MANUAL_GAIN, std::to_wstring(d.gain));
  SetDlgItemText(IDC_IMG_AUTO_EXPOSURE, std::to_wstring(d.exposure));
  SetDlgItemText(IDC_IMG_MANUAL_EXPOSURE, std::to_wstring(d.exposure));
  if (d.forceAutoShutter) {
    CheckDlgButton(IDC_IMG_SHUTTER_AUTO, BST_CHECKED);
    CheckDlgButton(IDC_IMG_SHUTTER_MANUAL, BST_UNCHECKED);
    // With an automatic shutter forced, all four number fields end up disabled.
    EnableItems({IDC_IMG_AUTO_EXPOSURE, IDC_IMG_MANUAL_EXPOSURE, IDC_IMG_AUTO_GAIN, IDC_IMG_MANUAL_GAIN}, false);
  }
  // A model without picture defaults keeps its sliders where they are.
  if (d.hasPictureDefaults) {
    const int values[4] = {d.picture.brightness, d.picture.contrast, d.picture.saturation, d.picture.sharpness};
    for (int i = 0; i < 4; ++i) {
      m_track[i].SetPos(values[i]);
      ShowTrackValue(i, values[i]);
    }
  }
}

void CDlgBaseSubImg::OnBlcSwitch() {
  const bool on = IsDlgButtonChecked(IDC_IMG_BLC_ENABLE) == BST_CHECKED;
  if (on) {
    if (HasBlcValues()) {
      EnableItems({IDC_IMG_BLC_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET,
                   IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE, IDC_IMG_TIME_CHECK},
                  true);
      LoadBlcValues();
    } else if (Model() == ImageModel::R9040) {
      // R9040 without values gets only the window and its save; other models without values get
      // nothing enabled.
      EnableItems({IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE, IDC_IMG_TIME_CHECK,
                   IDC_IMG_BLC_SAVE},
                  true);
    }
  } else {
    EnableItems({IDC_IMG_BLC_DEFAULTS, IDC_IMG_BLC_SAVE, IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET,
                 IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE, IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE, IDC_IMG_TIME_CHECK},
                false);
  }
  // The switch is sent at once, with no read check and no wait for a save.
  const int32_t value = on ? 1 : 0;
  if (JxLPRClient_SetBLCPara(Handle(), &value) == 1) {
    Status(L"强光抑制设置成功!");
    // The exposure save comes back only when the switch is off and the model is not R9040D.
    EnableItem(IDC_IMG_EXP_SAVE, !on && Model() != ImageModel::R9040D);
  } else {
    Status(L"强光抑制设置失败!");
  }
}

void CDlgBaseSubImg::OnSaveBlc() {
  // With the strong-light values the save sends them too.
  if (!CheckReadBeforeSave(m_bWindowRead && (m_bBlcValuesRead || !HasBlcValues()))) return;
  // The window must have been read, and the values too when the model has them; the save starts
  // from the values read.
  LPR_BLC_PARA values = m_readBlc;
  if (HasBlcValues()) {
    std::wstring text[3];
    for (int i = 0; i < 3; ++i) text[i] = GetDlgItemText(kBlcIds[i]);
    // Only typed values are checked; a refusal leaves the field as typed.
    bool typed[3];
    for (int i = 0; i < 3; ++i) typed[i] = !Unchanged(kBlcIds[i]);
    LPR_BLC_PARA shown;
    // Only the values typed are checked; a refusal leaves them as typed and sends nothing.
    const FieldCheck check = CheckBlcValues(text, shown, typed);
    if (!check.ok()) {
      Box(check.message, L"提示", MB_OK);
      return;
    }
    LayOver(*this, {kBlcIds[0]}, values.ambientBrightness, shown.ambientBrightness);
    LayOver(*this, {kBlcIds[1]}, values.highlight, shown.highlight);
    LayOver(*this, {kBlcIds[2]}, values.targetBrightness, shown.targetBrightness);
  }
  // The window too: only the fields the operator typed are checked; the
  // others go back as read, also a window the page's rules would refuse.
  std::wstring time[4];
  bool timeTyped[4];
  for (int i = 0; i < 4; ++i) {
    time[i] = GetDlgItemText(kTimeIds[i]);
    timeTyped[i] = !Unchanged(kTimeIds[i]);
  }
  LPR_BLC_TIME_PARA window;
  // The window read is passed so that the untyped fields come from it.
  const FieldCheck check = CheckBlcWindow(time, window, timeTyped, &m_readWindow);
  if (!check.ok()) {
    Box(check.message, L"提示", MB_OK);
    return;
  }
  // Each typed field is rewritten with its text as the check left it.
  for (int i = 0; i < 4; ++i)
    if (timeTyped[i]) SetDlgItemText(kTimeIds[i], time[i]);
  if (HasBlcValues()) {
    // Both records or a failure: a window refused after the values were
    // taken is reported as the failure it is.
    const bool ok = JxLPRClient_SetBLCPARA(Handle(), &values) != 0 && JxLPRClient_SetBLCTimePARA(Handle(), &window) != 0;
    // ok is false when either send fails; the window is sent only after the values were taken, so
    // refused values mean no window is sent.
    Report(ok, kSaveBlc);
  } else {
    Report(JxLPRClient_SetBLCTimePARA(Handle(), &window) != 0, kSaveWindow);
  }
}

void CDlgBaseSubImg::OnBlcDefaults() {
  // The three defaults count as typed wherever they differ from what was read, so the save below
  // checks and sends them, while the window goes as it stands.
  SetDlgItemText(IDC_IMG_AMBIENT, L"100");
  SetDlgItemText(IDC_IMG_HIGHLIGHT, L"100");
  SetDlgItemText(IDC_IMG_TARGET, L"12");
  OnSaveBlc();
}

void CDlgBaseSubImg::OnCheckTime() {
  std::wstring time[4];
  for (int i = 0; i < 4; ++i) time[i] = GetDlgItemText(kTimeIds[i]);
  // Checks the four texts and sends nothing.
  const FieldCheck check = CheckTimeFields(time);
  if (!check.ok()) {
    // Only the failing field is reset to the check's text; the others stay as typed.
    SetDlgItemText(kTimeIds[check.field], check.reset);
    Box(check.message, L"提示", MB_OK);
    return;
  }
  // Passed: the fields in the form the camera's values are shown in.
  for (int i = 0; i < 4; ++i) SetDlgItemText(kTimeIds[i], TwoDigits(DigitsValue(time[i])));
}
