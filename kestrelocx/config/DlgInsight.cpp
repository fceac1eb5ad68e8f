/*
 * Implements the recognition-settings page and the tab host it sits in. The host gets
 * WM_INSIGHT_PAGE with INSIGHT_SHOW, copies the device info, shows the page and calls
 * LoadInsightSettings. That load reads each group from the camera into m_readRecord, fills the
 * controls, notes them as shown and sets that group's m_read flag. Each save button first checks
 * its group's flag, then starts from the record and lays over only the controls changed since they
 * were noted. It sends the result and stores it as the new record on success.
 * ResetForNewConnection clears flags, record and controls together.
 */
#include "DlgInsight.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Messages.h"
#include "Settings.h"
#include "res/InsightPages.h"

namespace {

// Item i of this list stands for quality value i: the load selects index `value` and the save
// sends the selected index, so value 0 shows 100% and value 9 shows 10%.
const wchar_t* const kQualities[] = {L"100%", L"90%", L"80%", L"70%", L"60%", L"50%", L"40%", L"30%", L"20%", L"10%"};
// Index 0 or 1, chosen from the user settings on each load and passed to JxLPRClient_SetIMGPixel.
const wchar_t* const kPixels[] = {L"200万", L"300万"};
// Indexed by the loop's direction as read; the selected index goes back as the direction.
const wchar_t* const kDirections[] = {L"双向", L"由上至下"};
// The selected index is the cityLetter sent: index 0 is A, index 25 is Z.
const wchar_t* const kCities[] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"I", L"J", L"K", L"L", L"M",
                                  L"N", L"O", L"P", L"Q", L"R", L"S", L"T", L"U", L"V", L"W", L"X", L"Y", L"Z"};
// The three preset-province lists in the order of presetProvince[0..2]; OnCommand and
// OnProvinceChanged use a list's position in this array as its number.
const int kProvinceLists[3] = {IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_PROVINCE3};

// Status and message-box texts handed to Report; kKindsOutcome's okStatus and failStatus also
// serve the legacy-kinds save.
const SaveOutcome kQualityOutcome{L"图像质量设置, 成功!", L"图像质量设置成功！", L"图像质量设置, 失败!",
                                  L"设置失败！\r\n\r\n设置照片质量失败，请重试！", L"警告"};
const SaveOutcome kProvincesOutcome{L"预设省份设置成功!", L"预设省份设置成功！", L"预设省份设置失败!",
                                    L"预设省份设置失败！"};
const SaveOutcome kTriggerOutcome{L"设置触发规则成功!", L"设置触发规则成功！", L"设置触发规则失败!",
                                  L"设置失败！\r\n\r\n设置触发规则失败，请重试！", L"警告"};
const SaveOutcome kKindsOutcome{L"车牌识别类型设置成功!", L"车牌识别类型设置成功！", L"车牌识别类型设置失败!",
                                L"设置车牌识别类型失败，请重试！", L"警告"};
const SaveOutcome kFrameOutcome{L"叠加车牌方框设置成功!", L"叠加车牌方框设置成功！", L"叠加车牌方框设置,失败!",
                                L"设置叠加车牌方框失败，请重试！", L"警告"};
const SaveOutcome kResultOutcome{L"实时车牌显示结果设置成功!", L"设置实时车牌显示结果成功！",
                                 L"车牌显示实时结果设置,失败!", L"设置车牌显示实时结果失败，请重试！", L"警告"};

// Kind check boxes have consecutive IDs, one per bit index: bit 3 is box KindId(3); LegacyId
// follows the same rule for the legacy boxes.
int KindId(int bit) { return IDC_INS_KIND_FIRST + bit; }
int LegacyId(int i) { return IDC_INS_LEGACY_FIRST + i; }

}  // namespace

// ---------------------------------------------------------------- the page

CDlgInsightSubBaseCfg::CDlgInsightSubBaseCfg() : CConfigPage(IDD_INSIGHT_PAGE, Hook::WhileShown) {}

void CDlgInsightSubBaseCfg::ResetForNewConnection() {
  // Flags and record are cleared first, so no save can send a previous camera's values before the
  // next LoadInsightSettings succeeds.
  CConfigPage::ResetForNewConnection();
  for (bool& read : m_read) read = false;
  m_readRecord = Record{};
  m_provinces = LPR_SUPPORTED_PROVINCES{};
  // A group whose read fails on the next camera shows nothing, not the
  // last camera's settings.
  m_strMinWidth.clear();
  m_strMaxWidth.clear();
  m_strInterval.clear();
  EmptyControls({IDC_INS_QUALITY, IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_PROVINCE3, IDC_INS_CITY,
                 IDC_INS_MIN_WIDTH, IDC_INS_MAX_WIDTH, IDC_INS_INTERVAL, IDC_INS_DIRECTION, IDC_INS_FAKE_ENABLE,
                 IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER, IDC_INS_VIRTUAL_LINE, IDC_INS_GROUND_LOOP,
                 IDC_INS_STABLE_OUTPUT, IDC_INS_NO_PLATE, IDC_INS_PLATE_FRAME, IDC_INS_LIVE_RESULT});
  // The kind and legacy boxes are emptied one computed ID at a time, since their IDs are not in
  // the fixed list above.
  for (int i = 0; i < kPlateKindCount; ++i) EmptyControls({KindId(i)});
  for (int i = 0; i < kLegacyPlateKindCount; ++i) EmptyControls({LegacyId(i)});
  // -1 is what Selection returns for a list with no item selected, so nothing counts as an
  // accepted province until the next load.
  for (int& shown : m_provinceShown) shown = -1;
}

BOOL CDlgInsightSubBaseCfg::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_INS_SAVE_CAPTURE, IDC_INS_SAVE_PROVINCES, IDC_INS_SAVE_TRIGGER, IDC_INS_SAVE_KINDS,
                IDC_INS_SAVE_LEGACY, IDC_INS_SAVE_FRAME, IDC_INS_SAVE_RESULT});
  PlainGroupBoxes();
  // Kinds 3 and 7 start checked; a successful kinds read in LoadInsightSettings overwrites every
  // kind box.
  Check(KindId(3), true);  // "教练"
  Check(KindId(7), true);  // "港牌"
  // The fake-plate boxes start enabled; ShowFakePlateChoice later greys out alarm and filter
  // whenever the read mode is not enabled.
  for (int id : {IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER}) EnableItem(id, true);
  // The city list is filled once here; the province lists, in contrast, are refilled on every
  // load.
  FillList(IDC_INS_CITY, kCities, 26, 0);
  return TRUE;
}

void CDlgInsightSubBaseCfg::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_INS_MIN_WIDTH, m_strMinWidth);
  dx.Text(IDC_INS_MAX_WIDTH, m_strMaxWidth);
  dx.Text(IDC_INS_INTERVAL, m_strInterval);
}

void CDlgInsightSubBaseCfg::FillList(int id, const wchar_t* const* texts, int count, int select) const {
  HWND list = GetDlgItem(id);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The list is reset before filling, so repeated loads do not append duplicate items.
  for (int i = 0; i < count; ++i) ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  Select(id, select);
}

int CDlgInsightSubBaseCfg::Selection(int id) const {
  // CB_ERR, that is -1, when no item is selected.
  return static_cast<int>(::SendMessageW(GetDlgItem(id), CB_GETCURSEL, 0, 0));
}

void CDlgInsightSubBaseCfg::Select(int id, int index) const {
  // An index the list has no item for shows no item, not the one an
  // earlier read left selected.
  HWND list = GetDlgItem(id);
  // For example, a quality of 12 read against the 10 quality items selects nothing rather than
  // leaving the old item.
  const LRESULT count = ::SendMessageW(list, CB_GETCOUNT, 0, 0);
  ::SendMessageW(list, CB_SETCURSEL, index >= 0 && index < count ? index : -1, 0);
}

int32_t CDlgInsightSubBaseCfg::ListToSend(int id, int32_t read) const {
  // The read value goes back while the list is unchanged or shows no item. For example, a read
  // quality of 12 shows no selection and is sent again as 12, even after the operator clicks
  // elsewhere without picking an item.
  return !Unchanged(id) && Selection(id) >= 0 ? Selection(id) : read;
}

bool CDlgInsightSubBaseCfg::AllUnchanged(std::initializer_list<int> ids) const {
  // True for an empty set of IDs.
  return std::all_of(ids.begin(), ids.end(), [this](int id) { return Unchanged(id); });
}

void CDlgInsightSubBaseCfg::NoteAllShown(std::initializer_list<int> ids) {
  for (int id : ids) NoteShown(id);
}

bool CDlgInsightSubBaseCfg::NoPlateShown() const {
  // Taken from the box's window style, so it reflects the last ShowItem call made by
  // LoadInsightSettings.
  return (::GetWindowLongPtrW(GetDlgItem(IDC_INS_NO_PLATE), GWL_STYLE) & WS_VISIBLE) != 0;
}

void CDlgInsightSubBaseCfg::ShowFakePlateChoice(const FakePlateChoice& choice) const {
  Check(IDC_INS_FAKE_ENABLE, choice.enabled);
  Check(IDC_INS_FAKE_ALARM, choice.alarm);
  Check(IDC_INS_FAKE_FILTER, choice.filter);
  // Alarm and filter keep the check state given but are greyed out whenever the choice is not
  // enabled.
  EnableItem(IDC_INS_FAKE_ALARM, choice.enabled);
  EnableItem(IDC_INS_FAKE_FILTER, choice.enabled);
}

void CDlgInsightSubBaseCfg::LoadInsightSettings() {
  const int h = Handle();
  // Each group is saved only with what this refresh read.
  for (bool& read : m_read) read = false;
  int32_t value = 0;
  // Each library read counts as successful only when it returns exactly 1.
  if (JxLPRClient_GetJpegQuality(h, &value) == 1) {
    m_read[kQuality] = true;
    m_readRecord.quality = value;
    FillList(IDC_INS_QUALITY, kQualities, 10, value);
    NoteShown(IDC_INS_QUALITY);
  }
  // The province lists are refilled with the 31 preset names and no selection before LoadProvinces
  // selects from them.
  for (int id : kProvinceLists) FillList(id, kPresetProvinces, 31, -1);

  // The picture size comes from the user settings, never from the camera.
  std::wstring pixel;
  // The large size is chosen when the stored text exists and contains the character '3' anywhere;
  // 50 is the length passed for the read.
  const bool large = ReadProfileText(UserIniPath(), kKeyPixel, 50, pixel) && pixel.find(L'3') != std::wstring::npos;
  FillList(IDC_INS_PIXEL, kPixels, 2, large ? 1 : 0);
  const int pixelChoice = large ? 1 : 0;
  // Sent on every load whatever the camera had before; its result is not checked.
  JxLPRClient_SetIMGPixel(h, &pixelChoice);

  // LoadProvinces runs before NoteProvincesShown, so the noted items are the ones the read
  // selected.
  LoadProvinces();
  NoteProvincesShown();

  // The trigger rules' save sends the widths, the fake-plate mode, the
  // stable output and the loop: all four must come from this camera.
  LPR_MAX_PLATE_SIZE size{};
  const bool sizeRead = JxLPRClient_GetLprsMaxPlateSize(h, &size) == 1;
  if (sizeRead) {
    m_readRecord.plateSize = size;
    SetDlgItemInt(IDC_INS_MIN_WIDTH, size.minWidth);
    SetDlgItemInt(IDC_INS_MAX_WIDTH, size.maxWidth);
    NoteAllShown({IDC_INS_MIN_WIDTH, IDC_INS_MAX_WIDTH});
  }
  const bool fakeRead = JxLPRClient_GetFilterPlate(h, &value) == 1;
  if (fakeRead) {
    // A mode no choice shows leaves every choice clear.
    m_readRecord.fakeMode = value;
    FakePlateChoice fake;
    if (!FakePlateChoiceOf(value, fake)) fake = FakePlateChoice{};
    ShowFakePlateChoice(fake);
    NoteAllShown({IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER});
  }

  LPR_TRIGGER_LOOP loop;
  std::memset(&loop, 0, sizeof(loop));
  if (JxLPRClient_GetTriggerLoopEx(h, &loop) == 1) {
    m_readRecord.loop = loop;
    // The direction is shown through a list; a direction outside its two items selects nothing and
    // still goes back as read.
    FillList(IDC_INS_DIRECTION, kDirections, 2, loop.direction);
    SetDlgItemInt(IDC_INS_INTERVAL, loop.interval);
    NoteShown(IDC_INS_INTERVAL);
    // A trigger mode no pair of checks shows leaves both clear.
    TriggerSources sources;
    if (!TriggerSourcesOf(loop.triggerMode, sources)) sources = TriggerSources{};
    Check(IDC_INS_GROUND_LOOP, sources.groundLoop);
    Check(IDC_INS_VIRTUAL_LINE, sources.virtualLine);
    NoteAllShown({IDC_INS_DIRECTION, IDC_INS_GROUND_LOOP, IDC_INS_VIRTUAL_LINE});
    // Stable output is read only after a successful loop read, so a failed loop read leaves
    // kTrigger false however the other reads went.
    const bool stableRead = JxLPRClient_GetStableOutput(h, &value) == 1;
    if (stableRead) {
      m_readRecord.stableOutput = value;
      Check(IDC_INS_STABLE_OUTPUT, value == 1);
      NoteShown(IDC_INS_STABLE_OUTPUT);
    }
    m_read[kTrigger] = sizeRead && fakeRead && stableRead;
  }

  if (JxLPRClient_GetSupportedLprcPlateType(h, &value) == 1) {
    // The legacy boxes are never noted as shown; their save rebuilds the bits from every box,
    // passing the read bits so bits without a box are kept.
    m_read[kLegacyKinds] = true;
    m_readRecord.legacyKinds = value;
    bool checked[kLegacyPlateKindCount];
    LegacyPlateKindChecks(static_cast<uint32_t>(value), checked);
    for (int i = 0; i < kLegacyPlateKindCount; ++i) Check(LegacyId(i), checked[i]);
  }
  // The "检测无车牌" box: hidden for the R9040D alone, decided for every
  // camera (never left as the camera before had it).
  const bool noPlateBox = !ModelIs("R9040D");
  ShowItem(IDC_INS_NO_PLATE, noPlateBox);
  ShowItem(IDC_INS_NO_PLATE_LABEL, noPlateBox);
  const bool kindsRead = JxLPRClient_GetSupportedLprcPlateType_New(h, &value) == 1;
  if (kindsRead) {
    m_readRecord.kinds = value;
    bool checked[kPlateKindCount];
    PlateKindChecks(static_cast<uint32_t>(value), checked);
    for (int i = 0; i < kPlateKindCount; ++i) Check(KindId(i), checked[i]);
    // Cleared first, so a failed no-plate read here leaves the box unchecked; the read after
    // UpdateData decides it again anyway.
    Check(IDC_INS_NO_PLATE, false);
    if (JxLPRClient_GetCheckChePaiExist(h, &value) == 1) Check(IDC_INS_NO_PLATE, value == 1);
  }
  if (JxLPRClient_GetChePaiFrame(h, &value) == 1) {
    m_read[kFrame] = true;
    m_readRecord.plateFrame = value;
    Check(IDC_INS_PLATE_FRAME, value == 1);
    NoteShown(IDC_INS_PLATE_FRAME);
  } else {
    // A failed read is reported at once with a warning box, and the group stays unsaveable until a
    // later read succeeds.
    Box(L"设置叠加车牌方框失败，请重试！", L"警告", MB_ICONEXCLAMATION);
  }
  if (JxLPRClient_GetChePaiResult(h, &value) == 1) {
    m_read[kResult] = true;
    m_readRecord.liveResult = value;
    Check(IDC_INS_LIVE_RESULT, value == 1);
    NoteShown(IDC_INS_LIVE_RESULT);
  } else {
    Box(L"设置车牌显示实时结果失败，请重试！", L"警告", MB_ICONEXCLAMATION);
  }

  // Copies the width and interval texts just set into the member strings, so UpdateData(FALSE)
  // below writes back the same texts.
  UpdateData(TRUE);
  // The no-plate detection is read again for every model. A failure records 0 and clears the box.
  const bool noPlateRead = JxLPRClient_GetCheckChePaiExist(h, &value) == 1;
  m_readRecord.noPlate = noPlateRead ? value : 0;
  Check(IDC_INS_NO_PLATE, noPlateRead && value == 1);
  // Noted as shown even when the read failed, so the box counts as unchanged until the operator
  // clicks it.
  NoteShown(IDC_INS_NO_PLATE);
  // Where the "检测无车牌" box is shown, the kinds' save also sends the
  // no-plate detection: the box this read left is that camera's setting
  // only when the read succeeded. A model without the box (which may not
  // answer that read) saves its kinds alone.
  m_read[kKinds] = kindsRead && (noPlateRead || !NoPlateShown());
  UpdateData(FALSE);
  // MarkRead gets true when at least one group was read.
  MarkRead(std::find(std::begin(m_read), std::end(m_read), true) != std::end(m_read));
}

void CDlgInsightSubBaseCfg::LoadProvinces() {
  LPR_SUPPORTED_PROVINCES_EX presets;
  std::memset(&presets, 0, sizeof(presets));
  if (JxLPRClient_GetSupportedProvinces_EX(Handle(), &presets) == 1) {
    m_read[kProvinces] = true;
    m_readRecord.presets = presets;
    // An index outside the 31 names selects nothing; its value then goes back as read through
    // ListToSend.
    for (int i = 0; i < 3; ++i) Select(kProvinceLists[i], presets.presetProvince[i]);
    Select(IDC_INS_CITY, presets.cityLetter);
    NoteAllShown({IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_PROVINCE3, IDC_INS_CITY});
    return;
  }
  // Older cameras have only their own province list: it replaces the first list.
  LPR_SUPPORTED_PROVINCES provinces;
  std::memset(&provinces, 0, sizeof(provinces));
  // When both reads fail, the lists keep no selection and kProvinces stays false, so
  // OnSaveProvinces refuses.
  if (JxLPRClient_GetSupportedProvinces(Handle(), &provinces) != 1) return;
  // kProvinces is not set on this path, so the older cameras' list is shown but the provinces save
  // is refused.
  m_provinces = provinces;
  // The split is bounded by the whole field's size.
  const std::vector<std::wstring> names = SplitProvinceText(provinces.provinces, sizeof(provinces.provinces));
  HWND list = GetDlgItem(IDC_INS_PROVINCE1);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& name : names) ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const int count = static_cast<int>(names.size());
  // An out-of-range preset selects the first name here, not none as Select would give for an index
  // the list lacks.
  Select(IDC_INS_PROVINCE1, provinces.preset >= 0 && provinces.preset < count ? provinces.preset : 0);
}

bool CDlgInsightSubBaseCfg::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only selection changes in the three province lists are taken here, passing the list's
  // position; other notices fall through.
  if (code == CBN_SELCHANGE) {
    for (int i = 0; i < 3; ++i)
      if (static_cast<int>(id) == kProvinceLists[i]) {
        OnProvinceChanged(i);
        return true;
      }
  }
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_INS_SAVE_CAPTURE: OnSaveCapture(); return true;
    case IDC_INS_SAVE_PROVINCES: OnSaveProvinces(); return true;
    case IDC_INS_SAVE_TRIGGER: OnSaveTrigger(); return true;
    case IDC_INS_FAKE_ENABLE: OnFakeEnable(); return true;
    // Checking this box clears the virtual-line box; unchecking it changes nothing.
    case IDC_INS_GROUND_LOOP_IO1:
      if (Checked(IDC_INS_GROUND_LOOP_IO1)) Check(IDC_INS_VIRTUAL_LINE, false);
      return true;
    case IDC_INS_SAVE_KINDS: OnSaveKinds(); return true;
    case IDC_INS_SAVE_LEGACY: OnSaveLegacyKinds(); return true;
    // Frame and live result share one handler; the flag picks the control, the record field, the
    // library call and the texts.
    case IDC_INS_SAVE_FRAME: OnSaveOverlay(true); return true;
    case IDC_INS_SAVE_RESULT: OnSaveOverlay(false); return true;
    default: return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgInsightSubBaseCfg::NoteProvincesShown() {
  // Called after the load and after every change, so each entry holds the last item its list was
  // allowed to show.
  for (int i = 0; i < 3; ++i) m_provinceShown[i] = Selection(kProvinceLists[i]);
}

void CDlgInsightSubBaseCfg::OnProvinceChanged(int list) {
  int selection[3];
  for (int i = 0; i < 3; ++i) selection[i] = Selection(kProvinceLists[i]);
  // ProvinceAfterChoice gets all three selections, the list changed and the item it showed before;
  // a result other than the new selection means the choice is refused.
  const int kept = ProvinceAfterChoice(selection, list, m_provinceShown[list]);
  if (kept != selection[list]) {
    // The list goes back to the province it showed: no other one, which
    // nobody chose, is shown or saved.
    Box(L"设置失败！ 该选择已被选中！", L"提示", MB_ICONEXCLAMATION);
    Select(kProvinceLists[list], kept);
  }
  // Noted after any revert, so a later refusal returns to the item accepted here.
  NoteProvincesShown();
}

void CDlgInsightSubBaseCfg::OnSaveCapture() {
  if (!CheckReadBeforeSave(m_read[kQuality])) return;
  const int32_t quality = ListToSend(IDC_INS_QUALITY, m_readRecord.quality);
  const bool ok = JxLPRClient_SetJpegQuality(Handle(), &quality) == 1;
  if (ok) {
    // Record and noted state move to the sent value only on success; after a failure the list
    // still counts as changed, so a retry sends it again.
    m_readRecord.quality = quality;
    NoteShown(IDC_INS_QUALITY);
  }
  Report(ok, kQualityOutcome);
}

void CDlgInsightSubBaseCfg::OnSaveProvinces() {
  if (!CheckReadBeforeSave(m_read[kProvinces])) return;
  // Starting from the extended record keeps the fields with no control unchanged on the way back.
  LPR_SUPPORTED_PROVINCES_EX presets = m_readRecord.presets;
  for (int i = 0; i < 3; ++i) presets.presetProvince[i] = ListToSend(kProvinceLists[i], presets.presetProvince[i]);
  presets.cityLetter = ListToSend(IDC_INS_CITY, presets.cityLetter);
  const bool ok = JxLPRClient_SetSupportedProvinces_EX(Handle(), &presets) == 1;
  if (ok) {
    m_readRecord.presets = presets;
    NoteAllShown({IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_PROVINCE3, IDC_INS_CITY});
  }
  Report(ok, kProvincesOutcome);
}

void CDlgInsightSubBaseCfg::OnSaveTrigger() {
  // The loop goes back as it was read: without a read there is nothing to send.
  if (!CheckReadBeforeSave(m_read[kTrigger])) return;
  // Pulls the three edit texts into the member strings before they are checked.
  UpdateData(TRUE);
  // Every number the operator typed is checked before anything is sent; a
  // number still showing as read goes back as the camera gave it, in the
  // page's range or not. A refusal leaves the fields as typed.
  const bool typed[3] = {!Unchanged(IDC_INS_MIN_WIDTH), !Unchanged(IDC_INS_MAX_WIDTH), !Unchanged(IDC_INS_INTERVAL)};
  const TriggerRuleCheck check = CheckTriggerRule(m_strMinWidth, m_strMaxWidth, m_strInterval, typed);
  if (!check.message.empty()) {
    Box(check.message, L"提示", check.exclamation ? MB_ICONEXCLAMATION : MB_OK);
    return;
  }
  const int h = Handle();
  // Stable output goes first; a refusal ends the save before the plate size, fake-plate mode or
  // loop are sent.
  const int32_t stable = CheckToSend(IDC_INS_STABLE_OUTPUT, m_readRecord.stableOutput);
  if (JxLPRClient_SetStableOutput(h, &stable) != 1) {
    Status(L"稳定结果输出设置失败!");
    return;
  }
  m_readRecord.stableOutput = stable;
  NoteShown(IDC_INS_STABLE_OUTPUT);

  // A refused plate size does not stop the save; the save reports it as
  // the failure it is at its end.
  LPR_MAX_PLATE_SIZE size = m_readRecord.plateSize;
  // Only a typed width replaces the read one, using the number CheckTriggerRule parsed from the
  // text.
  if (typed[1]) size.maxWidth = check.maxWidth;
  if (typed[0]) size.minWidth = check.minWidth;
  const bool sizeOk = JxLPRClient_SetLprsMaxPlateSize(h, &size) == 1;
  if (sizeOk) {
    m_readRecord.plateSize = size;
    NoteAllShown({IDC_INS_MIN_WIDTH, IDC_INS_MAX_WIDTH});
  }

  // Trigger mode 0, 1 and 2 all show the ground loop alone: the mode read
  // goes back until the operator changes a trigger source.
  LPR_TRIGGER_LOOP loop = m_readRecord.loop;
  loop.direction = ListToSend(IDC_INS_DIRECTION, loop.direction);
  if (!AllUnchanged({IDC_INS_VIRTUAL_LINE, IDC_INS_GROUND_LOOP})) {
    TriggerSources sources{Checked(IDC_INS_VIRTUAL_LINE), Checked(IDC_INS_GROUND_LOOP)};
    loop.triggerMode = TriggerModeOf(sources);
    Check(IDC_INS_VIRTUAL_LINE, sources.virtualLine);
  }
  if (typed[2]) loop.interval = check.interval;

  // Fake-plate mode 2 and 3 both show the filter.
  int32_t mode = m_readRecord.fakeMode;
  if (!AllUnchanged({IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER}))
    mode = FakePlateModeOf(
        FakePlateChoice{Checked(IDC_INS_FAKE_ENABLE), Checked(IDC_INS_FAKE_ALARM), Checked(IDC_INS_FAKE_FILTER)});
  // A refused fake-plate mode ends the save after stable output and plate size were already sent,
  // so those two keep their new values.
  if (JxLPRClient_SetFilterPlate(h, &mode) != 1) {
    Status(L"设置伪车牌过滤失败!");
    Box(L"设置伪车牌过滤失败！", L"警告", MB_ICONEXCLAMATION);
    return;
  }
  m_readRecord.fakeMode = mode;
  NoteAllShown({IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER});
  // The loop is sent last; the report shows success only when both the loop and the plate size
  // were accepted.
  const bool ok = JxLPRClient_SetTriggerLoopEx(h, &loop) == 1;
  if (ok) {
    m_readRecord.loop = loop;
    NoteAllShown({IDC_INS_DIRECTION, IDC_INS_GROUND_LOOP, IDC_INS_VIRTUAL_LINE, IDC_INS_INTERVAL});
  }
  Report(ok && sizeOk, kTriggerOutcome);
}

void CDlgInsightSubBaseCfg::OnFakeEnable() {
  UpdateData(TRUE);
  const bool on = Checked(IDC_INS_FAKE_ENABLE);
  // Every click resets alarm to checked and filter to clear, whether the box was turned on or off;
  // both are enabled only while it is on.
  Check(IDC_INS_FAKE_ALARM, true);
  Check(IDC_INS_FAKE_FILTER, false);
  EnableItem(IDC_INS_FAKE_ALARM, on);
  EnableItem(IDC_INS_FAKE_FILTER, on);
}

void CDlgInsightSubBaseCfg::OnSaveKinds() {
  if (!CheckReadBeforeSave(m_read[kKinds])) return;
  UpdateData(TRUE);
  const int h = Handle();
  // A model without the "检测无车牌" box keeps its no-plate detection. A
  // refused no-plate setting fails the save, the kinds are sent all the same.
  bool noPlateOk = true;
  if (NoPlateShown()) {
    const int32_t noPlate = CheckToSend(IDC_INS_NO_PLATE, m_readRecord.noPlate);
    noPlateOk = JxLPRClient_SetCheckChePaiExist(h, &noPlate) == 1;
    if (noPlateOk) {
      m_readRecord.noPlate = noPlate;
      NoteShown(IDC_INS_NO_PLATE);
    }
  }
  bool checked[kPlateKindCount];
  for (int i = 0; i < kPlateKindCount; ++i) checked[i] = Checked(KindId(i));
  // The read bits are passed so that bits with no box go back as read.
  const int32_t bits = static_cast<int32_t>(PlateKindBits(checked, static_cast<uint32_t>(m_readRecord.kinds)));
  const bool ok = JxLPRClient_SetSupportedLprcPlateType_New(h, &bits) == 1;
  // Only the kinds update the record here; the no-plate value was already stored above when it was
  // accepted.
  if (ok) m_readRecord.kinds = bits;
  Report(ok && noPlateOk, kKindsOutcome);
}

void CDlgInsightSubBaseCfg::OnSaveLegacyKinds() {
  if (!CheckReadBeforeSave(m_read[kLegacyKinds])) return;
  bool checked[kLegacyPlateKindCount];
  for (int i = 0; i < kLegacyPlateKindCount; ++i) checked[i] = Checked(LegacyId(i));
  const int32_t bits = static_cast<int32_t>(LegacyPlateKindBits(checked, static_cast<uint32_t>(m_readRecord.legacyKinds)));
  // Reports through the status line with kKindsOutcome's texts and its own warning box rather than
  // through Report.
  if (JxLPRClient_SetSupportedLprcPlateType(Handle(), &bits) == 1) {
    m_readRecord.legacyKinds = bits;
    Status(kKindsOutcome.okStatus);
    return;
  }
  Status(kKindsOutcome.failStatus);
  Box(L"设置支持车牌识别类型失败，请重试！", L"警告", MB_ICONEXCLAMATION);
}

void CDlgInsightSubBaseCfg::OnSaveOverlay(bool frame) {
  if (!CheckReadBeforeSave(m_read[frame ? kFrame : kResult])) return;
  const int id = frame ? IDC_INS_PLATE_FRAME : IDC_INS_LIVE_RESULT;
  // A reference into the record, so a successful save updates the matching field directly.
  int32_t& read = frame ? m_readRecord.plateFrame : m_readRecord.liveResult;
  const int32_t on = CheckToSend(id, read);
  const bool ok = (frame ? JxLPRClient_SetSaveChePaiFrame(Handle(), &on) : JxLPRClient_SetSaveChePaiResult(Handle(), &on)) == 1;
  if (ok) {
    read = on;
    NoteShown(id);
  }
  Report(ok, frame ? kFrameOutcome : kResultOutcome);
}

// ---------------------------------------------------------------- the host

// The host has the pages' key filter but no hook of its own.
CDlgInsight::CDlgInsight() : CConfigPage(IDD_INSIGHT_HOST, Hook::None) {}

void CDlgInsight::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // The page is a member of the host, so resetting the host resets the page too.
  m_page.ResetForNewConnection();
}

bool CDlgInsight::Create(HWND parent, const RECT& rc) {
  if (!ui::Page::Create(parent)) return false;
  // Starts hidden at `rc`; the settings page inside it is created in OnInitDialog.
  ShowWindow(SW_HIDE);
  MoveWindow(rc);
  return true;
}

BOOL CDlgInsight::OnInitDialog() {
  CConfigPage::OnInitDialog();
  // The tab control is subclassed before the page is created as its child, so FitPage can size the
  // page to the tab's display area.
  m_tab.SubclassDlgItem(IDC_INS_TAB, m_hWnd);
  m_tabFont.Attach(m_tab);
  m_tabFont.SetTabFont(20, 16);
  m_page.SetMainWindow(m_hMainWnd);
  m_page.Create(m_tab.m_hWnd);
  // The page stays hidden until ShowPage runs on INSIGHT_SHOW.
  m_page.ShowWindow(SW_HIDE);
  FitPage();
  return TRUE;
}

void CDlgInsight::OnSize(UINT type, int cx, int cy) {
  Default();
  // A WM_SIZE that arrives before the tab control exists only gets default handling.
  if (!m_tab.m_hWnd) return;
  m_tab.MoveWindow(0, 0, cx, cy);
  FitPage();
}

void CDlgInsight::FitPage() {
  if (!m_page.m_hWnd) return;
  RECT rc = m_tab.GetClientRect();
  // With FALSE the client rectangle becomes the tab's display area, so the page does not cover the
  // tab strip.
  TabCtrl_AdjustRect(m_tab.m_hWnd, FALSE, &rc);
  m_page.MoveWindow(rc);
}

void CDlgInsight::ShowPage() {
  m_tab.SetCurSel(0);
  m_page.ShowWindow(SW_SHOW);
}

bool CDlgInsight::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Every WM_INSIGHT_PAGE is consumed with result 0, but only INSIGHT_SHOW loads the page.
  if (msg != WM_INSIGHT_PAGE) return CConfigPage::OnMessage(msg, wp, lp, result);
  result = 0;
  if (wp != INSIGHT_SHOW) return true;
  // A zero lParam keeps the device info from the previous show; otherwise it is copied before the
  // page gets it.
  if (lp) m_DeviceInfo = *reinterpret_cast<const CURRENT_DEVICE_INFO*>(lp);
  ShowPage();
  // The main window and device info are handed to the page each time, before the load runs.
  m_page.SetMainWindow(m_hMainWnd);
  m_page.SetDeviceInfo(m_DeviceInfo);
  m_page.LoadInsightSettings();
  return true;
}

bool CDlgInsight::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->idFrom != IDC_INS_TAB || nm->code != TCN_SELCHANGE) return CConfigPage::OnNotify(nm, result);
  // Only a tab selection change is handled here; choosing tab 0 shows the page, any other choice
  // leaves it as it was.
  if (m_tab.GetCurSel() == 0) m_page.ShowWindow(SW_SHOW);
  result = 0;
  return true;
}
