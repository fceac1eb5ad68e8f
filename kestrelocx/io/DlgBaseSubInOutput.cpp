/*
 * Hosts the eleven input/output pages in one tab control and loads a page only when its tab is
 * selected. OnInitDialog registers the pages with the TabHost in Tab enum order, creates them
 * hidden as children of the tab control, and selects the whitelist tab. OnSelchangeTab then copies
 * the host's device record into the chosen page and calls that page's load method, so each page
 * reads with the record the host holds at that moment. ResetForNewConnection resets the host and
 * then every page.
 */
#include "DlgBaseSubInOutput.h"

#include "res/IoPages.h"

// One label per Tab value, indexed by the enum, so this order must match the enum and the pages
// array built in OnInitDialog.
const wchar_t* const CDlgBaseSubInOutput::kTabLabels[kTabCount] = {
    L"  白名单管理  ", L"  白名单验证  ", L"  白名单模糊匹配  ", L"  输出配置  ", L"  串口参数  ", L"  特殊车牌  ",
    L"  爆闪控制  ",   L"  车牌映射  ",   L"  车牌过滤  ",       L"  开闸时间  ", L"  系统日志  ",
};

// The host has neither a hook nor the key filter: its pages have their own.
CDlgBaseSubInOutput::CDlgBaseSubInOutput() : CConfigPage(IDD_IO_HOST, Hook::None) {}

void CDlgBaseSubInOutput::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // All eleven pages are named here. A page added to the host must be added here too, or it keeps
  // the state of the previous connection.
  for (CConfigPage* page : std::initializer_list<CConfigPage*>{
           &m_whiteList, &m_whiteListCheck, &m_whiteListMatch, &m_output, &m_serial, &m_specialPlate, &m_strobe,
           &m_plateMap, &m_plateFilter, &m_doorDelay, &m_log})
    page->ResetForNewConnection();
}

bool CDlgBaseSubInOutput::Create(HWND parent, const RECT& rc) {
  // The host is created hidden and moved to rc. It shows only when something calls ShowWindow on
  // it.
  if (!ui::Page::Create(parent)) return false;
  ShowWindow(SW_HIDE);
  MoveWindow(rc);
  return true;
}

BOOL CDlgBaseSubInOutput::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_tab.SubclassDlgItem(IDC_IO_TAB, m_hWnd);
  // The TabHost attaches to the subclassed control, so SubclassDlgItem has to run first.
  m_tabs.Attach(m_tab);
  // The pages of the tabs, in tab order.
  ui::Window* pages[kTabCount] = {};
  pages[kTabWhiteList] = &m_whiteList;
  pages[kTabWhiteListCheck] = &m_whiteListCheck;
  pages[kTabWhiteListMatch] = &m_whiteListMatch;
  pages[kTabOutput] = &m_output;
  pages[kTabSerial] = &m_serial;
  pages[kTabSpecialPlate] = &m_specialPlate;
  pages[kTabStrobe] = &m_strobe;
  pages[kTabPlateMap] = &m_plateMap;
  pages[kTabPlateFilter] = &m_plateFilter;
  pages[kTabDoorDelay] = &m_doorDelay;
  pages[kTabLog] = &m_log;
  // Pages are added by index, so tab index i pairs kTabLabels[i] with pages[i] and matches Tab
  // value i, which OnSelchangeTab switches on.
  for (int i = 0; i < kTabCount; ++i) m_tabs.Add(kTabLabels[i], pages[i]);
  m_tabs.SetTabFont(20, 14);
  // The pages are created as children of the tab control in the order
  // whitelist, outputs, serial, whitelist check, fuzzy match, special
  // plates, strobe, plate mapping, plate filter, gate-open time, log.
  m_whiteList.Create(m_tab.m_hWnd);
  m_whiteList.ShowWindow(SW_HIDE);
  for (CConfigPage* page : std::initializer_list<CConfigPage*>{&m_output, &m_serial, &m_whiteListCheck, &m_whiteListMatch,
                                                               &m_specialPlate, &m_strobe, &m_plateMap, &m_plateFilter,
                                                               &m_doorDelay, &m_log}) {
    page->Create(m_tab.m_hWnd);
    page->ShowWindow(SW_HIDE);
  }
  // FitPages runs once every page window exists.
  m_tabs.FitPages();
  // This selects through the TabHost directly, not through OnSelchangeTab, so no page loads at
  // initialization. The list is first read by ShowWhiteListPage or by a tab change.
  m_tabs.Select(kTabWhiteList);
  return TRUE;
}

void CDlgBaseSubInOutput::OnSize(UINT type, int cx, int cy) {
  Default();
  // OnSize can arrive before OnInitDialog has subclassed the tab control. Until then m_tab has no
  // window to move.
  if (!m_tab.m_hWnd) return;
  m_tab.MoveWindow(0, 0, cx, cy);
  m_tabs.FitPages();
}

void CDlgBaseSubInOutput::ShowWhiteListPage(const CURRENT_DEVICE_INFO* info) {
  // A null info keeps the record the host already holds.
  if (info) m_DeviceInfo = *info;
  m_tabs.Select(kTabWhiteList);
  CopyRecordTo(m_whiteList);
  // The list is read once; showing the host again keeps what it shows.
  if (m_whiteList.CurrentPage() <= 0) {
    m_whiteList.SetCurrentPage(1);
    m_whiteList.QueryPage();
  }
}

bool CDlgBaseSubInOutput::OnNotify(NMHDR* nm, LRESULT& result) {
  // Only the tab's selection change is handled here. Every other notification goes to the base
  // page.
  if (nm->idFrom != IDC_IO_TAB || nm->code != TCN_SELCHANGE) return CConfigPage::OnNotify(nm, result);
  OnSelchangeTab(m_tab.GetCurSel());
  result = 0;
  return true;
}

void CDlgBaseSubInOutput::OnSelchangeTab(int index) {
  // When the TabHost does not accept the index, no page is loaded.
  if (!m_tabs.Select(index)) return;
  switch (index) {
    case kTabWhiteList:
      CopyRecordTo(m_whiteList);
      // This is the same first-read rule as ShowWhiteListPage: only page 0 triggers a read of page
      // 1.
      if (m_whiteList.CurrentPage() == 0) {
        m_whiteList.SetCurrentPage(1);
        m_whiteList.QueryPage();
      }
      break;
    case kTabWhiteListCheck:
      CopyRecordTo(m_whiteListCheck);
      m_whiteListCheck.LoadWhitelistCheck();
      break;
    case kTabWhiteListMatch:
      CopyRecordTo(m_whiteListMatch);
      m_whiteListMatch.LoadWhitelistMatch();
      break;
    case kTabOutput:
      CopyRecordTo(m_output);
      m_output.LoadOutputParam();
      break;
    case kTabSerial:
      CopyRecordTo(m_serial);
      m_serial.LoadSerialParameter();
      break;
    case kTabSpecialPlate:
      CopyRecordTo(m_specialPlate);
      m_specialPlate.LoadSpecialPlate();
      break;
    case kTabStrobe:
      CopyRecordTo(m_strobe);
      m_strobe.LoadLedStrobe();
      break;
    case kTabPlateMap:
      CopyRecordTo(m_plateMap);
      m_plateMap.LoadPlatereMap();
      break;
    case kTabPlateFilter:
      CopyRecordTo(m_plateFilter);
      m_plateFilter.LoadPlateFilter();
      break;
    case kTabDoorDelay:
      CopyRecordTo(m_doorDelay);
      m_doorDelay.LoadDoorOpenDelay();
      break;
    case kTabLog:
      CopyRecordTo(m_log);
      m_log.ResetPageIfUnset();
      break;
    default:
      break;
  }
}
