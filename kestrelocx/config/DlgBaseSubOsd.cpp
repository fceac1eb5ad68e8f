#include "DlgBaseSubOsd.h"

#include <cstring>

#include "res/DevicePages.h"

namespace {

const SaveOutcome kSaveOsd{L"OSD参数设置成功!", L"OSD参数设置成功！", L"OSD参数设置失败!", L"OSD参数设置失败！"};
// The position edits in the order of the page's values.
const int kPositionIds[6] = {IDC_OSD_DATE_X, IDC_OSD_DATE_Y, IDC_OSD_TIME_X,
                             IDC_OSD_TIME_Y, IDC_OSD_TEXT_X, IDC_OSD_TEXT_Y};

}  // namespace

CDlgBaseSubOsd::CDlgBaseSubOsd() : CConfigPage(IDD_DEV_OSD) {
  for (std::wstring& p : m_input.pos) p = L"0";
}

void CDlgBaseSubOsd::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_OsdParam = LPR_OSD_PARAM{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_OSD_SHOW_DATE, IDC_OSD_SHOW_TIME, IDC_OSD_SHOW_TEXT, IDC_OSD_DATE_FORMAT, IDC_OSD_TIME_FORMAT,
                 IDC_OSD_TEXT, IDC_OSD_DATE_X, IDC_OSD_DATE_Y, IDC_OSD_TIME_X, IDC_OSD_TIME_Y, IDC_OSD_TEXT_X,
                 IDC_OSD_TEXT_Y});
}

BOOL CDlgBaseSubOsd::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_comboDate.SubclassDlgItem(IDC_OSD_DATE_FORMAT, m_hWnd);
  m_comboTime.SubclassDlgItem(IDC_OSD_TIME_FORMAT, m_hWnd);
  ColorButtons({IDC_OSD_RESTORE, IDC_OSD_SAVE});
  return TRUE;
}

void CDlgBaseSubOsd::DoDataExchange(ui::DataExchange& dx) {
  int showDate = m_input.showDate, showTime = m_input.showTime, showText = m_input.showText;
  dx.Check(IDC_OSD_SHOW_DATE, showDate);
  dx.Check(IDC_OSD_SHOW_TIME, showTime);
  dx.Check(IDC_OSD_SHOW_TEXT, showText);
  m_input.showDate = showDate == BST_CHECKED;
  m_input.showTime = showTime == BST_CHECKED;
  m_input.showText = showText == BST_CHECKED;
  for (int i = 0; i < 6; ++i) dx.Text(kPositionIds[i], m_input.pos[i]);
  dx.Text(IDC_OSD_TEXT, m_input.text);
  dx.CBIndex(IDC_OSD_DATE_FORMAT, m_input.dateFormat);
  dx.CBIndex(IDC_OSD_TIME_FORMAT, m_input.timeFormat);
}

void CDlgBaseSubOsd::LoadOsdParam() {
  LPR_OSD_PARAM rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetOsdParam(Handle(), &rec) != 0;
  MarkRead(ok);
  if (!ok) return;
  m_OsdParam = rec;
  // The lists are filled by the first successful read.
  m_comboDate.ResetContent();
  for (const wchar_t* item : kOsdDateFormats) m_comboDate.AddString(item);
  m_comboTime.ResetContent();
  for (const wchar_t* item : kOsdTimeFormats) m_comboTime.AddString(item);
  m_input = OsdInputFromRecord(rec);
  UpdateData(FALSE);
  NoteShown({kPositionIds[0], kPositionIds[1], kPositionIds[2], kPositionIds[3], kPositionIds[4], kPositionIds[5],
             IDC_OSD_TEXT});
}

bool CDlgBaseSubOsd::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code == BN_CLICKED && id == IDC_OSD_RESTORE) {
    OnRestore();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_OSD_SAVE) {
    OnSave();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CDlgBaseSubOsd::OnRestore() {
  // Without a read the format lists are empty: the defaults fill them too.
  if (m_comboDate.GetCount() == 0)
    for (const wchar_t* item : kOsdDateFormats) m_comboDate.AddString(item);
  if (m_comboTime.GetCount() == 0)
    for (const wchar_t* item : kOsdTimeFormats) m_comboTime.AddString(item);
  // The controls are set as the operator would set them: what the latest
  // read showed stays noted, so that the defaults that differ from it are
  // sent as changes.
  m_input = OsdDefaults();
  CheckDlgButton(IDC_OSD_SHOW_DATE, m_input.showDate ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_OSD_SHOW_TIME, m_input.showTime ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_OSD_SHOW_TEXT, m_input.showText ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < 6; ++i) SetDlgItemText(kPositionIds[i], m_input.pos[i]);
  SetDlgItemText(IDC_OSD_TEXT, m_input.text);
  m_comboDate.SetCurSel(m_input.dateFormat);
  m_comboTime.SetCurSel(m_input.timeFormat);
}

void CDlgBaseSubOsd::OnSave() {
  if (!CheckReadBeforeSave()) return;
  UpdateData(TRUE);
  // The checks are for what the operator typed: a position or text still
  // showing the camera's own goes back as read. A refusal leaves the typed
  // field as it is for the operator to mend.
  for (int i = 0; i < 6; ++i) m_input.posTyped[i] = !Unchanged(kPositionIds[i]);
  m_input.textTyped = !Unchanged(IDC_OSD_TEXT);
  LPR_OSD_PARAM shown;
  const OsdCheck check = CheckOsdInput(m_input, shown);
  if (check.kind != OsdCheck::Ok) {
    Box(check.message, check.caption, MB_ICONEXCLAMATION);
    return;
  }
  // A switch other than 0/1 and a format the lists show as their first item
  // go back as read (the library sends no format beyond the lists: such a
  // save fails until the operator picks one).
  LPR_OSD_PARAM rec = m_OsdParam;
  LayOver(*this, {IDC_OSD_SHOW_DATE}, rec.showDate, shown.showDate);
  LayOver(*this, {IDC_OSD_DATE_FORMAT}, rec.dateFormat, shown.dateFormat);
  LayOver(*this, {IDC_OSD_DATE_X}, rec.dateX, shown.dateX);
  LayOver(*this, {IDC_OSD_DATE_Y}, rec.dateY, shown.dateY);
  LayOver(*this, {IDC_OSD_SHOW_TIME}, rec.showTime, shown.showTime);
  LayOver(*this, {IDC_OSD_TIME_FORMAT}, rec.timeFormat, shown.timeFormat);
  LayOver(*this, {IDC_OSD_TIME_X}, rec.timeX, shown.timeX);
  LayOver(*this, {IDC_OSD_TIME_Y}, rec.timeY, shown.timeY);
  LayOver(*this, {IDC_OSD_SHOW_TEXT}, rec.showText, shown.showText);
  LayOver(*this, {IDC_OSD_TEXT_X}, rec.textX, shown.textX);
  LayOver(*this, {IDC_OSD_TEXT_Y}, rec.textY, shown.textY);
  LayOver(*this, {IDC_OSD_TEXT}, rec.text, shown.text);
  Report(JxLPRClient_SetOsdParam(Handle(), &rec) != 0, kSaveOsd);
}
