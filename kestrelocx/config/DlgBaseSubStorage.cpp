/*
 * Shows the camera's TF card state and usage, lets the operator format the card, and keeps the
 * local picture root with its folders for today, which the shell can open. LoadTFCardInfo reads
 * the card, puts the global picture root into the root control and calls MakeDayFolders.
 * MakeDayFolders derives today's folders from whatever that control shows and creates any that are
 * missing. SetPictureRoot and OnChooseRoot change the root in that order: control first, then
 * folders, then the global.
 */
#include "DlgBaseSubStorage.h"

#include <shellapi.h>

#include <cstring>

#include "Settings.h"
#include "ShellHelpers.h"
#include "res/DevicePages.h"
#include "win32ui/ShellDialogs.h"

namespace {

const wchar_t kConfirmFormat[] = L"确定格式化TF卡？";
const wchar_t kChooseTitle[] = L"请选择目录";
const wchar_t kInvalidFolder[] = L"无效的目录，请重新选择";
const wchar_t kCreateFailed[] = L"目录创建失败：";

}  // namespace

CDlgBaseSubStorage::CDlgBaseSubStorage() : CConfigPage(IDD_DEV_STORAGE) {}

void CDlgBaseSubStorage::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_card = LPR_TF_CARD_INFO{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_STORE_DEVICE, IDC_STORE_STATE, IDC_STORE_USAGE});
}

BOOL CDlgBaseSubStorage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_STORE_FORMAT, IDC_STORE_CHOOSE, IDC_STORE_OPEN_ROOT, IDC_STORE_OPEN_AUTO, IDC_STORE_OPEN_TRIGGER,
                IDC_STORE_OPEN_SNAPSHOT});
  return TRUE;
}

void CDlgBaseSubStorage::LoadTFCardInfo() {
  LPR_TF_CARD_INFO card;
  std::memset(&card, 0, sizeof(card));
  // A failed read leaves the card controls and m_card as they were; the root and folders below are
  // still refreshed.
  if (JxLPRClient_GetTFCardInfo(Handle(), &card) != 0) {
    m_card = card;
    SetDlgItemText(IDC_STORE_DEVICE, L"SD卡");
    SetDlgItemText(IDC_STORE_STATE, CardStateText(card.state));
    EnableItem(IDC_STORE_FORMAT, CanFormatCard(card.state));
    SetDlgItemText(IDC_STORE_USAGE, CardUsageText(card.usedMB, card.totalMB));
  }
  SetDlgItemText(IDC_STORE_ROOT, g_strPictureRoot);
  MakeDayFolders();
}

void CDlgBaseSubStorage::MakeDayFolders() {
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  // The root comes from the control, not from g_strPictureRoot, so callers must set the control
  // before calling.
  const std::wstring root = GetDlgItemText(IDC_STORE_ROOT);
  // Without a root the folders would land at the top of the current drive.
  if (root.empty()) {
    m_folders = DayFolders{};
  } else {
    m_folders = BuildDayFolders(root, today.wYear, today.wMonth, today.wDay);
  }
  SetDlgItemText(IDC_STORE_AUTO_DIR, m_folders.autoRecognition);
  SetDlgItemText(IDC_STORE_TRIGGER_DIR, m_folders.manualTrigger);
  SetDlgItemText(IDC_STORE_SNAPSHOT_DIR, m_folders.manualSnapshot);
  if (root.empty()) return;
  // Each missing path is tried in turn; a failure shows one box for that path and the rest are
  // still tried.
  for (const std::wstring& path : {root, m_folders.autoRecognition, m_folders.manualTrigger, m_folders.manualSnapshot}) {
    if (IsDirectory(path)) continue;
    if (!CreateDirectoryTree(path)) Box(kCreateFailed + path, L"提示", MB_OK);
  }
}

void CDlgBaseSubStorage::SetPictureRoot(const std::wstring& root) {
  SetDlgItemText(IDC_STORE_ROOT, root);
  // An empty root is not written to the user settings, yet it still becomes the global root and
  // clears the folder texts.
  if (!root.empty()) WriteProfileText(UserIniPath(), kKeySavePath, root);
  MakeDayFolders();
  g_strPictureRoot = root;
}

void CDlgBaseSubStorage::OnChooseRoot() {
  std::wstring path;
  const int chosen = ui::BrowseForFolder(m_hWnd, kChooseTitle, path);
  // A result of 0 returns without a message; a negative result is reported as an invalid folder.
  if (chosen == 0) return;
  if (chosen < 0) {
    Box(kInvalidFolder, L"提示", MB_OK);
    return;
  }
  SetPictureRoot(path);
}

bool CDlgBaseSubStorage::OpenFolder(int id, INT_PTR& shellResult) const {
  const std::wstring path = GetDlgItemText(id);
  shellResult = reinterpret_cast<INT_PTR>(::ShellExecuteW(m_hWnd, L"Open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; smaller values are error codes.
  return shellResult > 32;
}

void CDlgBaseSubStorage::OnFormat() {
  if (Box(kConfirmFormat, L"提示", MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) return;
  // The library's format result is turned into a status text and an ok flag; the same text goes to
  // the status line and the box.
  const FormatOutcome outcome = FormatCardOutcome(JxLPRClient_FormatTFCard(Handle()));
  Status(outcome.text);
  if (outcome.ok)
    Box(outcome.text, L"提示", MB_OK);
  else
    Box(outcome.text, L"警告", MB_ICONEXCLAMATION);
}

bool CDlgBaseSubStorage::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only button clicks are handled here; every other notification goes to the base page.
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  INT_PTR shell = 0;
  switch (id) {
    case IDC_STORE_FORMAT:
      OnFormat();
      return true;
    case IDC_STORE_CHOOSE:
      OnChooseRoot();
      return true;
    case IDC_STORE_OPEN_ROOT:
      OpenFolder(IDC_STORE_ROOT, shell);
      return true;
    case IDC_STORE_OPEN_TRIGGER:
      OpenFolder(IDC_STORE_TRIGGER_DIR, shell);
      return true;
    case IDC_STORE_OPEN_SNAPSHOT:
      OpenFolder(IDC_STORE_SNAPSHOT_DIR, shell);
      return true;
    case IDC_STORE_OPEN_AUTO:
      // Only this folder reports a failure: the shell's result and the system error.
      if (!OpenFolder(IDC_STORE_AUTO_DIR, shell)) {
        // GetLastError is read straight after the failed call, before the box can change it.
        const DWORD err = ::GetLastError();
        Box(std::to_wstring(shell) + L"   " + std::to_wstring(err), L"提示", MB_OK);
      }
      return true;
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}
