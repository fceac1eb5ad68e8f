#include "DlgEncodePara.h"

#include <cstring>

#include "res/DevicePages.h"

namespace {

const SaveOutcome kSaveEncode{L"编码参数设置成功！", L"编码参数设置成功！", L"编码参数设置失败！", L"编码参数设置失败！",
                              L"提示", MB_OK};
const wchar_t kNotInteger[] = L"请输入整数！";
const wchar_t kOutOfRange[] = L"数字不在范围内，请重新输入！";

template <size_t N>
void Fill(HWND combo, const wchar_t* const (&items)[N]) {
  for (const wchar_t* item : items) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

}  // namespace

CDlgEncodePara::CDlgEncodePara() : CConfigPage(IDD_DEV_ENCODE) {}

void CDlgEncodePara::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_read = LPR_ENCODE_PARAMETER{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_ENC_RESOLUTION, IDC_ENC_FRAME_RATE, IDC_ENC_CODEC, IDC_ENC_RATE_CONTROL, IDC_ENC_QUALITY,
                 IDC_ENC_BIT_RATE});
}

BOOL CDlgEncodePara::OnInitDialog() {
  CConfigPage::OnInitDialog();
  Fill(GetDlgItem(IDC_ENC_RESOLUTION), kResolutions);
  for (int i = 1; i <= kFrameRateMax; ++i) {
    const std::wstring item = std::to_wstring(i);
    ::SendMessageW(GetDlgItem(IDC_ENC_FRAME_RATE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  Fill(GetDlgItem(IDC_ENC_CODEC), kCodecs);
  Fill(GetDlgItem(IDC_ENC_RATE_CONTROL), kRateControls);
  Fill(GetDlgItem(IDC_ENC_QUALITY), kQualities);
  ColorButtons({IDOK, IDCANCEL});
  return TRUE;
}

void CDlgEncodePara::DoDataExchange(ui::DataExchange& dx) {
  dx.CBIndex(IDC_ENC_RESOLUTION, m_input.resolution);
  dx.CBIndex(IDC_ENC_FRAME_RATE, m_input.frameRate);
  dx.CBIndex(IDC_ENC_CODEC, m_input.codec);
  dx.CBIndex(IDC_ENC_RATE_CONTROL, m_input.rateControl);
  dx.CBIndex(IDC_ENC_QUALITY, m_input.quality);
  dx.Text(IDC_ENC_BIT_RATE, m_input.bitRate);
}

void CDlgEncodePara::LoadEncodeParameter() {
  LPR_ENCODE_PARAMETER rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetEncodeParameter(Handle(), &rec) == 1;
  MarkRead(ok);
  if (ok) {
    m_read = rec;
    m_input.resolution = rec.resolution;
    m_input.frameRate = rec.frameRate - 1;
    m_input.rateControl = rec.rateControl;
    m_input.quality = rec.quality;
    m_input.bitRate = std::to_wstring(rec.bitRate);
    UpdateData(FALSE);
    NoteShown(IDC_ENC_BIT_RATE);
    ApplyRateControl();
  }
  // Whatever the camera runs, the page shows and sends H264; the frame rate
  // is shown only.
  ::SendMessageW(GetDlgItem(IDC_ENC_CODEC), CB_SETCURSEL, 0, 0);
  m_input.codec = 0;
  EnableItem(IDC_ENC_FRAME_RATE, false);
  EnableItem(IDC_ENC_CODEC, false);
}

void CDlgEncodePara::ApplyRateControl() {
  const bool variable = ::SendMessageW(GetDlgItem(IDC_ENC_RATE_CONTROL), CB_GETCURSEL, 0, 0) == 1;
  EnableItem(IDC_ENC_BIT_RATE, variable);
  EnableItem(IDC_ENC_QUALITY, !variable);
}

bool CDlgEncodePara::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_ENC_RATE_CONTROL && code == CBN_SELCHANGE) {
    ApplyRateControl();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CDlgEncodePara::OnSave() {
  if (!CheckReadBeforeSave()) return;
  UpdateData(TRUE);
  // Only a bit rate the operator typed is checked; a refusal leaves it in
  // the field for him to mend.
  m_input.bitRateTyped = !Unchanged(IDC_ENC_BIT_RATE);
  LPR_ENCODE_PARAMETER shown;
  const EncodeInputError error = BuildEncodeParameter(m_input, shown);
  if (error != EncodeInputError::None) {
    Box(error == EncodeInputError::NotDigits ? kNotInteger : kOutOfRange, L"提示", MB_OK);
    return;
  }
  // A value no item fits (a resolution, rate control or quality beyond its
  // list, a frame rate above 25 in the list that only shows it) goes back
  // as read; the codec is always sent as H264.
  LPR_ENCODE_PARAMETER rec = m_read;
  LayOver(*this, {IDC_ENC_RESOLUTION}, rec.resolution, shown.resolution);
  LayOver(*this, {IDC_ENC_FRAME_RATE}, rec.frameRate, shown.frameRate);
  rec.codec = shown.codec;
  LayOver(*this, {IDC_ENC_RATE_CONTROL}, rec.rateControl, shown.rateControl);
  LayOver(*this, {IDC_ENC_BIT_RATE}, rec.bitRate, shown.bitRate);
  LayOver(*this, {IDC_ENC_QUALITY}, rec.quality, shown.quality);
  Report(JxLPRClient_SetEncodeParameter(Handle(), &rec) == 1, kSaveEncode);
}
