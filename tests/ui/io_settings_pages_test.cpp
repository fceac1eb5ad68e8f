// The input/output setting pages in their tab host against the simulated
// camera: each page loads, changes one setting, saves and shows it again
// after a reload; a door type that could not be read is never written back
// and a failed door-type write is reported; the list pages keep no stale
// row after "全部删除"; the log page pages through and exports a log of
// several hundred records into the control's data folder; serial bytes
// pushed by the camera appear on the page (only those of its port) and a
// hexadecimal send reaches the camera byte for byte. One picture per page.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "ShellHelpers.h"
#include "io/DlgBaseSubInOutput.h"
#include "io/LogPageRules.h"
#include "camera_records.h"
#include "io_test_fixture.h"
#include "message_boxes.h"
#include "page_test_fixture.h"
#include "res/IoPages.h"
#include "shell_test_support.h"

namespace {

using uitest::Boxes;
using uitest::Click;
using uitest::PumpUntil;

// No-op plate-result callback. The serial test registers it only so that the client starts its
// push channel, and it drops the plate data it receives.
void JXLPR_CALL IgnorePlate(LPR_HANDLE, void*, const LPR_PLATE_RESULT*, const LPR_IMAGE*, const LPR_IMAGE*,
                            const LPR_IMAGE*) {}

// Adds nothing to iotest::IoPageTest. The tests below use its simulated camera (m_camera), its tab
// host and its record helpers directly.
class IoSettingsPagesTest : public iotest::IoPageTest {};

TEST_F(IoSettingsPagesTest, WhitelistUseLoadsSavesAndNeverWritesAnUnreadLane) {
  // Mode 2 is expected to show as the "offline" choice, mode 1 as "on" and mode 0 as "off", as the
  // checks here and in the next test pair them.
  LPR_WHITELIST_CHECK check{2, 0};
  SetRecord(0x7200, &check, sizeof(check));
  // Billing 1 shows as "on". Door type 1 shows as entrance, and exit is saved as 2, as the
  // read-back after choosing exit confirms.
  const int32_t billingOn = 1, entrance = 1;
  SetRecord(0x720A, &billingOn, 4);
  SetRecord(0x720E, &entrance, 4);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
  auto& page = PageOf<CWhiteListCheck>(CDlgBaseSubInOutput::kTabWhiteListCheck);
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_TRUE(Checked(page, IDC_WLC_OFFLINE));
  EXPECT_FALSE(Checked(page, IDC_WLC_ON));
  EXPECT_TRUE(Checked(page, IDC_WLC_BILL_ON));
  EXPECT_TRUE(Checked(page, IDC_WLC_ENTRANCE));
  EXPECT_FALSE(Checked(page, IDC_WLC_EXIT));
  // The picture is taken before any change, so it shows the page as loaded from the camera.
  Screenshot(page.m_hWnd, L"io_whitelist_check.png");

  // Change to "启用" and exit, save, and read again.
  {
    Boxes boxes;
    // All three clicks stay inside one Boxes scope, so the single success box they trigger is the
    // only one counted.
    Click(page.m_hWnd, IDC_WLC_ON);
    Click(page.m_hWnd, IDC_WLC_EXIT);
    Click(page.m_hWnd, IDC_WLC_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"白名单验证设置成功！");
  }
  // One save writes both the mode record 0x7200 and the door type 0x720E, so each half is read
  // back on its own.
  EXPECT_EQ(ReadRecord<LPR_WHITELIST_CHECK>(0x7200).mode, 1);
  EXPECT_EQ(ReadRecord<int32_t>(0x720E), 2);
  // Switching to another tab and back makes the page read the camera again, so the checks after it
  // show what the camera holds, not what the controls kept.
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
  EXPECT_TRUE(Checked(page, IDC_WLC_ON));
  EXPECT_TRUE(Checked(page, IDC_WLC_EXIT));

  // A door type that cannot be read shows no lane; the next save keeps the
  // camera's lane and still saves the mode.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x720E close-at-once"), "OK");
  // The fault makes the simulated camera drop the connection on the door-type read. The record is
  // set to entrance again so that the later check can tell an untouched lane from a written one.
  SetRecord(0x720E, &entrance, 4);
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
  EXPECT_FALSE(Checked(page, IDC_WLC_ENTRANCE));
  EXPECT_FALSE(Checked(page, IDC_WLC_EXIT));
  // Clearing the camera's request log means CommandBodies below sees only what this save sends.
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    Click(page.m_hWnd, IDC_WLC_OFF);
    Click(page.m_hWnd, IDC_WLC_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"白名单验证设置成功！");
  }
  // 0x720F is the door-type write that the last block of this test fails on purpose. An empty list
  // here means the unread lane was left alone, while the mode (0, from "off") still went out.
  EXPECT_TRUE(CommandBodies(0x720F).empty()) << "no lane kind was written";
  EXPECT_EQ(ReadRecord<int32_t>(0x720E), 1) << "the camera is still an entrance";
  EXPECT_EQ(ReadRecord<LPR_WHITELIST_CHECK>(0x7200).mode, 0);

  // Billing that cannot be read shows neither choice and is not saved
  // until one is chosen.
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  // Only the billing read fails now. The FAULT CLEAR above removed the door-type fault, so the
  // lane reads normally on this reload.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x720A close-at-once"), "OK");
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
  EXPECT_FALSE(Checked(page, IDC_WLC_BILL_ON));
  EXPECT_FALSE(Checked(page, IDC_WLC_BILL_OFF));
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    // With neither billing choice checked, the save is refused with kUnreadSaveRefused and nothing
    // reaches the billing write 0x720B. Choosing "off" by hand then lets the same button write 0.
    Click(page.m_hWnd, IDC_WLC_BILL_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, kUnreadSaveRefused);
    EXPECT_TRUE(CommandBodies(0x720B).empty());
    SetCheck(page, IDC_WLC_BILL_OFF, true);
    Click(page.m_hWnd, IDC_WLC_BILL_SAVE);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, L"脱机计费功能设置成功！");
  }
  // Billing 0 in the camera shows that a choice made after a failed read is saved.
  EXPECT_EQ(ReadRecord<int32_t>(0x720A), 0);

  // A door-type write that fails fails the save.
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  // Only the door-type write fails; the mode write is not faulted. The box still carries the
  // warning caption and the failure text, so one failed half fails the whole save.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x720F close-at-once"), "OK");
  {
    Boxes boxes;
    // Entrance is checked so that the save has a door type to send into the faulted write.
    Click(page.m_hWnd, IDC_WLC_ENTRANCE);
    Click(page.m_hWnd, IDC_WLC_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, L"警告");
    EXPECT_EQ(boxes.seen[0].text, L"白名单验证设置失败！");
  }
  // The status line carries the same failure text as the box.
  EXPECT_EQ(LastStatus(), L"白名单验证设置失败！");
}

TEST_F(IoSettingsPagesTest, WhitelistUseNeverWritesAModeItDidNotRead) {
  // Mode 1 is "on", which the second pass asserts before its failed read.
  LPR_WHITELIST_CHECK check{1, 0};
  SetRecord(0x7200, &check, sizeof(check));
  const int32_t entrance = 1;
  SetRecord(0x720E, &entrance, 4);
  auto& page = PageOf<CWhiteListCheck>(CDlgBaseSubInOutput::kTabWhiteListCheck);
  // True when any of the three mode buttons is checked. After a failed mode read, none may be.
  auto modeShown = [&] { return Checked(page, IDC_WLC_OFFLINE) || Checked(page, IDC_WLC_ON) || Checked(page, IDC_WLC_OFF); };
  // The first read fails, and a later one after a successful read: no mode
  // shows, and "保存" writes nothing (mode 0 would switch the camera's
  // whitelist off).
  for (bool readBefore : {false, true}) {
    // In the second pass a successful read comes first, so the test also covers a page that had
    // shown a mode and must clear it rather than keep it.
    if (readBefore) {
      SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
      ASSERT_TRUE(Checked(page, IDC_WLC_ON));
    }
    // Only the mode read 0x7200 fails. The door type still reads, as the entrance check below
    // confirms.
    ASSERT_EQ(m_camera.Cmd("FAULT command 0x7200 close-at-once"), "OK");
    SelectTab(CDlgBaseSubInOutput::kTabOutput);
    SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
    EXPECT_FALSE(modeShown()) << readBefore;
    EXPECT_TRUE(Checked(page, IDC_WLC_ENTRANCE)) << "the lane was read";
    m_camera.Cmd("REQUESTS CLEAR");
    {
      Boxes boxes;
      // The save is refused before any write. Both the mode write 0x7201 and the door-type write
      // 0x720F stay empty, so a readable lane does not carry an unread mode out with it.
      Click(page.m_hWnd, IDC_WLC_SAVE);
      ASSERT_EQ(boxes.seen.size(), 1u);
      EXPECT_EQ(boxes.seen[0].text, kUnreadSaveRefused);
    }
    EXPECT_EQ(LastStatus(), kUnreadSaveRefused);
    EXPECT_TRUE(CommandBodies(0x7201).empty()) << readBefore;
    EXPECT_TRUE(CommandBodies(0x720F).empty()) << readBefore;
    // Clearing the fault leaves the camera ready for the next pass, which starts with a successful
    // read.
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    EXPECT_EQ(ReadRecord<LPR_WHITELIST_CHECK>(0x7200).mode, 1) << "the camera still uses its whitelist";
  }
  // A mode chosen after the failed read is written.
  {
    Boxes boxes;
    // The page still holds the state left by the failed read. A mode clicked by hand is a known
    // value and is written as mode 2.
    Click(page.m_hWnd, IDC_WLC_OFFLINE);
    Click(page.m_hWnd, IDC_WLC_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"白名单验证设置成功！");
  }
  EXPECT_EQ(ReadRecord<LPR_WHITELIST_CHECK>(0x7200).mode, 2);
}

TEST_F(IoSettingsPagesTest, WhitelistMatchingLoadsSavesAndReloads) {
  // Zero-initialised, so fields not set here, such as ignoreChinese, start at 0.
  LPR_WHITELIST_MATCH match{};
  match.mode = 2;
  match.misreadLength = 5;  // outside 1..3: no length shown
  SetRecord(0x7202, &match, sizeof(match));
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListMatch);
  auto& page = PageOf<CWhiteListMatch>(CDlgBaseSubInOutput::kTabWhiteListMatch);
  EXPECT_TRUE(Checked(page, IDC_WLM_FUZZY));
  EXPECT_FALSE(Checked(page, IDC_WLM_LEN1) || Checked(page, IDC_WLM_LEN2) || Checked(page, IDC_WLM_LEN3));
  Screenshot(page.m_hWnd, L"io_whitelist_match.png");
  {
    Boxes boxes;
    SetCheck(page, IDC_WLM_IGNORE, true);
    Click(page.m_hWnd, IDC_WLM_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"白名单模糊匹配设置成功！");
  }
  EXPECT_EQ(LastStatus(), L"白名单模糊匹配设置成功!");
  // Mode and length come back unchanged. Only the ignore flag, checked before saving, becomes 1.
  auto saved = ReadRecord<LPR_WHITELIST_MATCH>(0x7202);
  EXPECT_EQ(saved.mode, 2);
  EXPECT_EQ(saved.misreadLength, 5) << "a length no button fits goes back as read";
  EXPECT_EQ(saved.ignoreChinese, 1);

  // Fuzzy matching chosen without a length saves length 1, shown afterwards.
  match.mode = 0;
  // Exact matching with length 0, so a switch to fuzzy finds no length button checked.
  match.misreadLength = 0;
  SetRecord(0x7202, &match, sizeof(match));
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListMatch);
  ASSERT_TRUE(Checked(page, IDC_WLM_EXACT));
  {
    Boxes boxes;
    Click(page.m_hWnd, IDC_WLM_FUZZY);
    Click(page.m_hWnd, IDC_WLM_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
  }
  // The page shows length 1 right after the save, without a reload, and still does after the
  // reload below.
  EXPECT_TRUE(Checked(page, IDC_WLM_LEN1));
  saved = ReadRecord<LPR_WHITELIST_MATCH>(0x7202);
  EXPECT_EQ(saved.mode, 2);
  EXPECT_EQ(saved.misreadLength, 1) << "fuzzy matching without a length saves length 1";
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListMatch);
  EXPECT_TRUE(Checked(page, IDC_WLM_LEN1));
  // The record set before this reload had ignoreChinese 0 again, so the 1 saved earlier does not
  // come back.
  EXPECT_FALSE(Checked(page, IDC_WLM_IGNORE));
}

TEST_F(IoSettingsPagesTest, PlateFilterAndRemappingKeepNoStaleRowAfterDeleteAll) {
  LPR_PLATE_FILTER filter{};
  filter.enable = 1;
  // The only plate sits in slot 2, with slots 0 and 1 empty, and the list shows one row for it.
  std::memcpy(filter.plates[2], "1111", 4);
  SetRecord(0x7013, &filter, sizeof(filter));
  SelectTab(CDlgBaseSubInOutput::kTabPlateFilter);
  auto& page = PageOf<CDlgPlateFilter>(CDlgBaseSubInOutput::kTabPlateFilter);
  HWND list = page.GetDlgItem(IDC_FLT_LIST);
  ASSERT_EQ(ListView_GetItemCount(list), 1);
  EXPECT_TRUE(Checked(page, IDC_FLT_ENABLE));

  page.SetDlgItemText(IDC_FLT_TEXT, L"LLLL");
  // The add writes the list back packed: "1111" moves to slot 0 and the new plate takes slot 1.
  // Each slot is compared over 5 bytes, which includes its terminating zero.
  Click(page.m_hWnd, IDC_FLT_ADD);
  EXPECT_EQ(LastStatus(), L"添加过滤成功!");
  // A successful add empties the text box.
  EXPECT_EQ(page.GetDlgItemText(IDC_FLT_TEXT), L"");
  auto saved = ReadRecord<LPR_PLATE_FILTER>(0x7013);
  EXPECT_EQ(saved.enable, 1);
  EXPECT_EQ(std::string(saved.plates[0], 5), std::string("1111\0", 5));
  EXPECT_EQ(std::string(saved.plates[1], 5), std::string("LLLL\0", 5));
  Screenshot(page.m_hWnd, L"io_plate_filter.png");

  // Select a row, then delete everything: the delete button goes with it.
  ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
  // A synthesised NM_CLICK, sent after the selection state is set, makes the page react as to a
  // mouse click on row 1, which enables the delete button.
  NMHDR click{list, IDC_FLT_LIST, static_cast<UINT>(NM_CLICK)};
  page.SendMessage(WM_NOTIFY, IDC_FLT_LIST, reinterpret_cast<LPARAM>(&click));
  ASSERT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_FLT_DELETE)));
  {
    Boxes boxes;
    // Delete-all asks "确定全部删除？" first; that question is the one box counted. The checks after the
    // scope show that the rows were removed.
    Click(page.m_hWnd, IDC_FLT_CLEAR);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"确定全部删除？");
  }
  // With no rows left, the delete button is disabled again, although a row was selected before.
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_FLT_DELETE)));
  saved = ReadRecord<LPR_PLATE_FILTER>(0x7013);
  // Delete-all also clears the enable flag and the first slot in the camera record.
  EXPECT_EQ(saved.enable, 0);
  EXPECT_EQ(saved.plates[0][0], 0);
  // After a reload the list has zero rows and enable is unchecked, so nothing stale survives the
  // reload either.
  SelectTab(CDlgBaseSubInOutput::kTabPlateMap);
  SelectTab(CDlgBaseSubInOutput::kTabPlateFilter);
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  EXPECT_FALSE(Checked(page, IDC_FLT_ENABLE));

  // Remapping: add a rule, select it, delete all; a delete afterwards sends
  // nothing.
  SelectTab(CDlgBaseSubInOutput::kTabPlateMap);
  auto& map = PageOf<CDlgPlatereMap>(CDlgBaseSubInOutput::kTabPlateMap);
  HWND mapList = map.GetDlgItem(IDC_MAP_LIST);
  EXPECT_EQ(ListView_GetItemCount(mapList), 0);
  // The recognised and output texts differ only in their last character.
  map.SetDlgItemText(IDC_MAP_RECOGNISED, L"粤B1234E");
  map.SetDlgItemText(IDC_MAP_OUTPUT, L"粤B1234F");
  SetCheck(map, IDC_MAP_ENABLE, true);
  Click(map.m_hWnd, IDC_MAP_ADD);
  EXPECT_EQ(LastStatus(), L"添加映射成功!");
  auto remap = ReadRecord<LPR_PLATE_REMAP>(0x7017);
  EXPECT_EQ(remap.enable, 1);
  // Each slot is compared over 9 bytes: the encoded text followed by its terminating zero. The
  // record holds a multibyte encoding, not the wide text typed.
  EXPECT_EQ(std::string(remap.recognised[0], 9), std::string("\xD4\xC1" "B1234E\0", 9));
  EXPECT_EQ(std::string(remap.output[0], 9), std::string("\xD4\xC1" "B1234F\0", 9));
  Screenshot(map.m_hWnd, L"io_plate_map.png");
  // A recognised text the camera's slot cannot hold whole is refused.
  {
    Boxes boxes;
    // Eight wide characters do not fit whole into the camera's slot. The add shows one box, and
    // the list keeps its single row.
    map.SetDlgItemText(IDC_MAP_RECOGNISED, L"粤粤粤粤粤粤粤粤");
    Click(map.m_hWnd, IDC_MAP_ADD);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(ListView_GetItemCount(mapList), 1);
  }
  ListView_SetItemState(mapList, 0, LVIS_SELECTED, LVIS_SELECTED);
  NMHDR mapClick{mapList, IDC_MAP_LIST, static_cast<UINT>(NM_CLICK)};
  map.SendMessage(WM_NOTIFY, IDC_MAP_LIST, reinterpret_cast<LPARAM>(&mapClick));
  {
    Boxes boxes;
    // The delete-all question is not counted here; the checks after the scope show its effect.
    Click(map.m_hWnd, IDC_MAP_CLEAR);
  }
  EXPECT_FALSE(::IsWindowEnabled(map.GetDlgItem(IDC_MAP_DELETE)));
  // Whatever the click below reaches, no row remains to delete, so the remap write 0x7018 must
  // stay empty.
  m_camera.Cmd("REQUESTS CLEAR");
  Click(map.m_hWnd, IDC_MAP_DELETE);
  EXPECT_TRUE(CommandBodies(0x7018).empty()) << "a delete after delete-all acts on no row";
  SelectTab(CDlgBaseSubInOutput::kTabPlateFilter);
  SelectTab(CDlgBaseSubInOutput::kTabPlateMap);
  // The reload confirms that the camera's remap list is empty and its enable flag is off.
  EXPECT_EQ(ListView_GetItemCount(mapList), 0);
  EXPECT_FALSE(Checked(map, IDC_MAP_ENABLE));
}

// After a failed read the page shows an empty list; any change would send
// it whole and replace the camera's list with one entry. Nothing is sent
// until a read succeeds, and the status line and a message say why.
TEST_F(IoSettingsPagesTest, PlateListsSendNothingAfterAFailedRead) {
  // Three filters and two remap rules give the camera lists that a one-row write would visibly
  // replace.
  LPR_PLATE_FILTER filter{};
  filter.enable = 1;
  std::memcpy(filter.plates[0], "1111", 4);
  std::memcpy(filter.plates[1], "LLLL", 4);
  std::memcpy(filter.plates[2], "8888", 4);
  SetRecord(0x7013, &filter, sizeof(filter));
  LPR_PLATE_REMAP remap{};
  remap.enable = 1;
  // Each text is copied as 8 bytes, two escaped bytes then six ASCII characters. The terminating
  // zero comes from the zero-initialised struct.
  std::memcpy(remap.recognised[0], "\xD4\xC1" "B1234E", 8);
  std::memcpy(remap.output[0], "\xD4\xC1" "B1234F", 8);
  std::memcpy(remap.recognised[1], "\xD4\xC1" "B5678E", 8);
  std::memcpy(remap.output[1], "\xD4\xC1" "B5678F", 8);
  SetRecord(0x7017, &remap, sizeof(remap));

  // One entry per list page: its tab, its read (get) and write (set) commands, its control ids,
  // and a lambda that types a new entry.
  struct List {
    int tab, get, set, list, enable, add, clear;
    std::function<void(ui::Dialog&)> typeRow;
  } lists[] = {
      {CDlgBaseSubInOutput::kTabPlateFilter, 0x7013, 0x7014, IDC_FLT_LIST, IDC_FLT_ENABLE, IDC_FLT_ADD, IDC_FLT_CLEAR,
       [](ui::Dialog& page) { page.SetDlgItemText(IDC_FLT_TEXT, L"2222"); }},
      {CDlgBaseSubInOutput::kTabPlateMap, 0x7017, 0x7018, IDC_MAP_LIST, IDC_MAP_ENABLE, IDC_MAP_ADD, IDC_MAP_CLEAR,
       [](ui::Dialog& page) {
         page.SetDlgItemText(IDC_MAP_RECOGNISED, L"京A1111E");
         page.SetDlgItemText(IDC_MAP_OUTPUT, L"京A1111F");
       }},
  };
  for (const List& l : lists) {
    // Both pages are handled as plain ui::Dialog, since the loop only needs control ids and
    // clicks.
    auto& page = PageOf<ui::Dialog>(l.tab);
    HWND list = page.GetDlgItem(l.list);
    // The first read fails; then one succeeds and the next fails again.
    for (bool readBefore : {false, true}) {
      if (readBefore) {
        SelectTab(l.tab);
        // The filter page shows three rows and the remap page two, matching the records set above.
        ASSERT_EQ(ListView_GetItemCount(list), l.tab == CDlgBaseSubInOutput::kTabPlateFilter ? 3 : 2);
        // Leaving the tab makes the SelectTab below read again, this time under the fault.
        SelectTab(CDlgBaseSubInOutput::kTabOutput);
      }
      char fault[64];
      // Builds, for example, "FAULT command 0x7013 close-at-once" for the filter page.
      std::snprintf(fault, sizeof fault, "FAULT command 0x%04x close-at-once", l.get);
      ASSERT_EQ(m_camera.Cmd(fault), "OK");
      SelectTab(l.tab);
      EXPECT_EQ(ListView_GetItemCount(list), 0);
      m_camera.Cmd("REQUESTS CLEAR");
      // Boxes lives to the end of the pass, so the three refusals below are counted together.
      Boxes boxes;
      l.typeRow(page);
      Click(page.m_hWnd, l.add);
      EXPECT_EQ(ListView_GetItemCount(list), 0) << "no row added";
      // The box is first checked by code and then clicked, as a user toggle would do. The page
      // must undo it, since a change of enable would also send the list.
      page.CheckDlgButton(l.enable, BST_CHECKED);
      Click(page.m_hWnd, l.enable);
      EXPECT_FALSE(Checked(page, l.enable));
      Click(page.m_hWnd, l.clear);
      // Three actions (add, enable, delete-all) give three boxes captioned "提示", each with
      // kUnreadSaveRefused. Delete-all refuses before asking its question.
      EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>(3, kUnreadSaveRefused)) << "no question before delete-all";
      EXPECT_EQ(LastStatus(), kUnreadSaveRefused);
      // The write command must stay empty. On failure the message names the command in hex and the
      // pass flag.
      EXPECT_TRUE(CommandBodies(l.set).empty()) << std::hex << l.set << " " << readBefore;
      ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    }
  }
  // memcmp over the whole struct shows that the camera record is byte for byte what was set.
  auto saved = ReadRecord<LPR_PLATE_FILTER>(0x7013);
  EXPECT_EQ(std::memcmp(&saved, &filter, sizeof(filter)), 0) << "the camera keeps its three filters";
  auto savedMap = ReadRecord<LPR_PLATE_REMAP>(0x7017);
  EXPECT_EQ(std::memcmp(&savedMap, &remap, sizeof(remap)), 0) << "the camera keeps its two rules";

  // Once a read succeeds, an addition sends the whole list again.
  SelectTab(CDlgBaseSubInOutput::kTabPlateFilter);
  auto& filterPage = PageOf<ui::Dialog>(CDlgBaseSubInOutput::kTabPlateFilter);
  filterPage.SetDlgItemText(IDC_FLT_TEXT, L"2222");
  // The SelectTab just above read the filter list without a fault, so the add goes through. The
  // camera keeps its three plates, and "2222" is appended in slot 3.
  Click(filterPage.m_hWnd, IDC_FLT_ADD);
  EXPECT_EQ(LastStatus(), L"添加过滤成功!");
  saved = ReadRecord<LPR_PLATE_FILTER>(0x7013);
  EXPECT_EQ(std::string(saved.plates[2], 5), std::string("8888\0", 5));
  EXPECT_EQ(std::string(saved.plates[3], 5), std::string("2222\0", 5));
}

TEST_F(IoSettingsPagesTest, OutputsStrobeGateOpenAndSpecialPlatesLoadSaveAndReload) {
  // Output matrix: row 5 carries event 9 and is not shown; a save keeps it
  // as read.
  LPR_OUTPUT_PARAM outputs{};
  // Each of the seven rules carries its row index as its event, except row 5 below.
  for (int k = 0; k < 7; ++k) outputs.rules[k].event = k;
  outputs.rules[2].output1 = 1;
  outputs.rules[5].event = 9;
  outputs.rules[5].output1 = 1;
  SetRecord(0x7204, &outputs, sizeof(outputs));
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  auto& out = PageOf<CDlgBaseSubOutPut>(CDlgBaseSubInOutput::kTabOutput);
  // Box ids are IDC_OUT_BOX + row * 4 + column, four columns per row, and column 0 is output 1.
  // Row 2's output1 therefore shows at IDC_OUT_BOX + 8, and row 5 shows no checked box.
  EXPECT_TRUE(Checked(out, IDC_OUT_BOX + 2 * 4));
  EXPECT_FALSE(Checked(out, IDC_OUT_BOX + 5 * 4));
  Screenshot(out.m_hWnd, L"io_outputs.png");
  {
    Boxes boxes;
    SetCheck(out, IDC_OUT_BOX + 3 * 4 + 3, true);  // blacklist -> RS485 port 2
    Click(out.m_hWnd, IDC_OUT_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"输出配置设置成功！");
  }
  // Row 3, column 3 comes back as rs485Port2. Row 5 keeps its event 9 and its output1, although
  // the page never showed it.
  outputs = ReadRecord<LPR_OUTPUT_PARAM>(0x7204);
  EXPECT_EQ(outputs.rules[3].rs485Port2, 1);
  EXPECT_EQ(outputs.rules[5].event, 9);
  EXPECT_EQ(outputs.rules[5].output1, 1);
  SelectTab(CDlgBaseSubInOutput::kTabStrobe);
  SelectTab(CDlgBaseSubInOutput::kTabOutput);
  EXPECT_TRUE(Checked(out, IDC_OUT_BOX + 3 * 4 + 3)) << "shown again after a reload";

  // Strobe: an empty time is saved as 0, 3001 is refused.
  LPR_LED_STROBE strobe{};
  // The three times are distinct (100, 200, 300), so each field can be told apart in the checks.
  strobe.enable = 1;
  strobe.triggerDelay = 100;
  strobe.flashDuration = 200;
  strobe.flashDelay = 300;
  strobe.output2 = 1;
  SetRecord(0x7208, &strobe, sizeof(strobe));
  SelectTab(CDlgBaseSubInOutput::kTabStrobe);
  auto& led = PageOf<CledCtl>(CDlgBaseSubInOutput::kTabStrobe);
  EXPECT_EQ(led.GetDlgItemText(IDC_LED_DURATION), L"200");
  EXPECT_TRUE(Checked(led, IDC_LED_OUTPUT2));
  // The hook is checked while the page is shown, and again after leaving it, where it must be
  // gone.
  EXPECT_TRUE(led.HasMessageHook()) << "the strobe page hooks while shown";
  Screenshot(led.m_hWnd, L"io_strobe.png");
  {
    Boxes boxes;
    // 3001 is refused with "输入数字过大" and sends no strobe write 0x7209. An emptied delay then saves.
    led.SetDlgItemText(IDC_LED_DELAY, L"3001");
    m_camera.Cmd("REQUESTS CLEAR");
    Click(led.m_hWnd, IDC_LED_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"输入数字过大，请重新输入！");
    EXPECT_TRUE(CommandBodies(0x7209).empty());
    led.SetDlgItemText(IDC_LED_DELAY, L"");
    Click(led.m_hWnd, IDC_LED_SAVE);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, L"爆闪设置成功！");
  }
  // After the save, the emptied field is rewritten as 0. The camera stores flashDelay 0, while
  // flashDuration keeps 200.
  EXPECT_EQ(led.GetDlgItemText(IDC_LED_DELAY), L"0");
  strobe = ReadRecord<LPR_LED_STROBE>(0x7208);
  EXPECT_EQ(strobe.flashDelay, 0);
  EXPECT_EQ(strobe.flashDuration, 200);
  SelectTab(CDlgBaseSubInOutput::kTabDoorDelay);
  EXPECT_FALSE(led.HasMessageHook());
  // A value typed while the page is hidden is discarded: showing the page reads the camera and
  // puts 0 back.
  led.SetDlgItemText(IDC_LED_DELAY, L"77");
  SelectTab(CDlgBaseSubInOutput::kTabStrobe);
  EXPECT_EQ(led.GetDlgItemText(IDC_LED_DELAY), L"0") << "read again from the camera";

  // Gate-open time.
  const int32_t delay = 500;
  SetRecord(0x720C, &delay, 4);
  SelectTab(CDlgBaseSubInOutput::kTabDoorDelay);
  auto& door = PageOf<COpenDoorDelay>(CDlgBaseSubInOutput::kTabDoorDelay);
  EXPECT_EQ(door.GetDlgItemText(IDC_DOOR_TIME), L"500");
  Screenshot(door.m_hWnd, L"io_gate_open.png");
  {
    Boxes boxes;
    // 2001 is one above the upper limit and is refused, while 2000 is accepted, so the range
    // 100..2000 includes its ends.
    door.SetDlgItemText(IDC_DOOR_TIME, L"2001");
    Click(door.m_hWnd, IDC_DOOR_SAVE);
    door.SetDlgItemText(IDC_DOOR_TIME, L"2000");
    Click(door.m_hWnd, IDC_DOOR_SAVE);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, L"输入范围从 100 到 2000 之间 ！");
    EXPECT_EQ(boxes.seen[1].text, L"开闸时间设置成功！");
  }
  EXPECT_EQ(ReadRecord<int32_t>(0x720C), 2000);
  SelectTab(CDlgBaseSubInOutput::kTabSpecialPlate);
  SelectTab(CDlgBaseSubInOutput::kTabDoorDelay);
  EXPECT_EQ(door.GetDlgItemText(IDC_DOOR_TIME), L"2000");

  // Special plates: "应急车牌" alone.
  SelectTab(CDlgBaseSubInOutput::kTabSpecialPlate);
  auto& special = PageOf<CSetSpecialPlate>(CDlgBaseSubInOutput::kTabSpecialPlate);
  Screenshot(special.m_hWnd, L"io_special_plates.png");
  {
    Boxes boxes;
    // Box IDC_SPC_BOX + 20 is the last of 21. The loop below checks that every other kind is 0.
    SetCheck(special, IDC_SPC_BOX + 20, true);
    Click(special.m_hWnd, IDC_SPC_SAVE);
  }
  const auto plates = ReadRecord<LPR_SPECIAL_PLATE>(0x7206);
  for (int n = 0; n < 21; ++n) EXPECT_EQ(plates.special[n], n == 20 ? 1 : 0) << n;
  SelectTab(CDlgBaseSubInOutput::kTabDoorDelay);
  SelectTab(CDlgBaseSubInOutput::kTabSpecialPlate);
  EXPECT_TRUE(Checked(special, IDC_SPC_BOX + 20));
  EXPECT_FALSE(Checked(special, IDC_SPC_BOX + 19));

  // A page whose read failed shows cleared boxes; they are not written over
  // the camera's kinds.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7206 close-at-once"), "OK");
  // With the read of 0x7206 failing, the reload shows every box cleared, including the one saved
  // above.
  SelectTab(CDlgBaseSubInOutput::kTabDoorDelay);
  SelectTab(CDlgBaseSubInOutput::kTabSpecialPlate);
  EXPECT_FALSE(Checked(special, IDC_SPC_BOX + 20));
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    // The save is refused. The write 0x7207 receives nothing, and kind 20 stays 1 in the camera.
    Click(special.m_hWnd, IDC_SPC_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, kUnreadSaveRefused);
  }
  EXPECT_TRUE(CommandBodies(0x7207).empty());
  EXPECT_EQ(ReadRecord<LPR_SPECIAL_PLATE>(0x7206).special[20], 1);
}

TEST_F(IoSettingsPagesTest, ASaveAfterAFailedReadSendsNothingOnTheRecordPages) {
  // Returns a callable that selects a tab and hands back that page's window, so each case can open
  // its page when the helper asks for it.
  auto tab = [this](int index) {
    return [this, index] {
      SelectTab(index);
      return m_host.Tabs().PageAt(index)->m_hWnd;
    };
  };
  using Host = CDlgBaseSubInOutput;
  const int32_t gateOpenMs = 800;  // the page saves 0 as refused
  SetRecord(0x720C, &gateOpenMs, sizeof gateOpenMs);
  // Each case gives a name, how to open its page, its read command, its save button, and the write
  // command that must stay unsent after a failed reread.
  const uitest::RereadCase cases[] = {
      {"whitelist matching", tab(Host::kTabWhiteListMatch), {0x7202}, IDC_WLM_SAVE, {0x7203}},
      {"outputs", tab(Host::kTabOutput), {0x7204}, IDC_OUT_SAVE, {0x7205}},
      {"serial port", tab(Host::kTabSerial), {0x6100}, IDC_SER_SAVE, {0x6101}},
      {"special plates", tab(Host::kTabSpecialPlate), {0x7206}, IDC_SPC_SAVE, {0x7207}},
      {"strobe", tab(Host::kTabStrobe), {0x7208}, IDC_LED_SAVE, {0x7209}},
      {"gate-open time", tab(Host::kTabDoorDelay), {0x720C}, IDC_DOOR_SAVE, {0x720D}},
  };
  // Every case is checked against the same refusal text.
  for (const uitest::RereadCase& c : cases) ExpectNoSaveAfterAFailedReread(c, kUnreadSaveRefused);
}

TEST_F(IoSettingsPagesTest, LogPagePagesAndExportsEveryRecordOnce) {
  constexpr int kRecords = 450;
  // Record i gets type 1 + i % 6, so each of the six types has 75 records. Its time has minute (i
  // / 60) % 60 and second i % 60, and the hour stays 10 because i is below 3600. For example, i =
  // 449 gives type 6 at 10:07:29 with text entry-449.
  for (int i = 0; i < kRecords; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "CAMLOG ADD %d 1 2026-12-12 %02d:%02d:%02d entry-%03d", 1 + i % 6, 10 + i / 3600,
                  (i / 60) % 60, i % 60, i);
    ASSERT_EQ(m_camera.Cmd(line), "OK");
  }
  SelectTab(CDlgBaseSubInOutput::kTabLog);
  auto& page = PageOf<CDlgLog>(CDlgBaseSubInOutput::kTabLog);
  page.SetDlgItemText(IDC_LOG_START, L"2026-12-12 00:00:0");
  page.SetDlgItemText(IDC_LOG_END, L"2026-12-12 23:59:59");
  HWND list = page.GetDlgItem(IDC_LOG_LIST);
  Click(page.m_hWnd, IDC_LOG_SEARCH);
  EXPECT_EQ(LastStatus(), L"查询成功！");
  // 450 records at 20 per page need 23 pages: 22 full pages and a last one with 10 rows.
  EXPECT_EQ(page.GetDlgItemText(IDC_LOG_TOTAL), L"共 450 条记录");
  EXPECT_EQ(page.GetDlgItemText(IDC_LOG_POSITION), L"第 1/23 页");
  ASSERT_EQ(ListView_GetItemCount(list), 20);
  Screenshot(page.m_hWnd, L"io_log.png");

  Click(page.m_hWnd, IDC_LOG_LAST);
  EXPECT_EQ(page.GetDlgItemText(IDC_LOG_POSITION), L"第 23/23 页");
  EXPECT_EQ(ListView_GetItemCount(list), 10);
  m_camera.Cmd("REQUESTS CLEAR");
  // Next on the last page sends no log query 0x7400.
  Click(page.m_hWnd, IDC_LOG_NEXT);  // on the last page: nothing
  EXPECT_TRUE(CommandBodies(0x7400).empty());
  page.SetDlgItemText(IDC_LOG_PAGENO, L"3");
  Click(page.m_hWnd, IDC_LOG_GOTO);
  // Page 3 is reachable. Page 24 is past the 23 pages and gets "请输入正确的数字！".
  EXPECT_EQ(page.CurrentPage(), 3);
  {
    Boxes boxes;
    page.SetDlgItemText(IDC_LOG_PAGENO, L"24");
    Click(page.m_hWnd, IDC_LOG_GOTO);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"请输入正确的数字！");
  }
  // "非法开闸" asks for type 6.
  m_camera.Cmd("REQUESTS CLEAR");
  // The type buttons are IDC_LOG_TYPE + n, and +5 is the sixth one, which is queried as type 6.
  Click(page.m_hWnd, IDC_LOG_TYPE + 5);
  Click(page.m_hWnd, IDC_LOG_SEARCH);
  auto bodies = CommandBodies(0x7400);
  ASSERT_EQ(bodies.size(), 1u);
  // The body starts with page 1 and then type 6, each a 4-byte little-endian number in hex:
  // 01000000 06000000. 75 of the 450 records have type 6.
  EXPECT_EQ(bodies[0].substr(0, 16), "0100000006000000");
  EXPECT_EQ(page.GetDlgItemText(IDC_LOG_TOTAL), L"共 75 条记录");
  // Searching again with the first type button brings back the full set, which the export below
  // writes as 450 lines.
  Click(page.m_hWnd, IDC_LOG_TYPE);
  Click(page.m_hWnd, IDC_LOG_SEARCH);

  // Export while page 3 is shown: every page once, from page 1.
  page.SetDlgItemText(IDC_LOG_PAGENO, L"3");
  // Page 3 is shown when the export starts, yet the export still fetches from page 1.
  Click(page.m_hWnd, IDC_LOG_GOTO);
  m_camera.Cmd("REQUESTS CLEAR");
  std::wstring firstExport;
  {
    Boxes boxes;
    Click(page.m_hWnd, IDC_LOG_EXPORT);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, L"提示框");
    firstExport = page.LastExport();
    // The box names the file that LastExport reports, and the status line repeats that name.
    EXPECT_EQ(boxes.seen[0].text, L"文件导出成功\r\n 文件名:" + firstExport + L"!");
  }
  EXPECT_EQ(LastStatus(), L"文件导出成功！" + firstExport) << "the status line names the file";
  // The path begins with the control's data folder, m_folder.
  EXPECT_EQ(firstExport.rfind(m_folder.path(), 0), 0u) << "in the control's folder";
  bodies = CommandBodies(0x7400);
  ASSERT_EQ(bodies.size(), 23u);
  // Body i must ask for page i + 1; for example, the third body starts 03000000. 23 bodies for 23
  // pages means no page is fetched twice.
  for (size_t i = 0; i < bodies.size(); ++i) {
    char page_le[9];
    std::snprintf(page_le, sizeof page_le, "%02x000000", static_cast<unsigned>(i + 1));
    EXPECT_EQ(bodies[i].substr(0, 8), page_le) << i;
  }
  std::ifstream file(firstExport.c_str(), std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t lines = 0;
  // Counts CRLF pairs, one per record, so 450 lines means no record was dropped or repeated.
  for (size_t pos = 0; (pos = content.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kRecords));
  EXPECT_NE(content.find("entry-000\r\n"), std::string::npos);
  EXPECT_NE(content.find("entry-449\r\n"), std::string::npos);
  // The first record starts the file at offset 0.
  EXPECT_EQ(content.find("\xCA\xB6\xB1\xF0\xBD\xE1\xB9\xFB     1     2026-12-12 10:00:00     entry-000\r\n"), 0u)
      << "GBK type text, interface, time and text, five blanks apart";

  // A second export in the same second gets a name of its own.
  {
    // Both exports fall in the same second. The second one still gets a different name, and the
    // first file is still there.
    Boxes boxes;
    Click(page.m_hWnd, IDC_LOG_EXPORT);
  }
  EXPECT_NE(page.LastExport(), firstExport);
  EXPECT_EQ(::GetFileAttributesW(firstExport.c_str()) != INVALID_FILE_ATTRIBUTES, true);

  // A file that cannot be created is reported, not called a success.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7400 close-at-once count=1"), "OK");
  {
    // count=1 fails only the next log query, which is the first page of this export, so the export
    // must report failure rather than success.
    Boxes boxes;
    Click(page.m_hWnd, IDC_LOG_EXPORT);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text.find(L"文件导出失败"), 0u) << "a failed first page is not a success";
  }
}

// A camera whose total needs more pages than an export fetches (its pages
// hold one record or none): the file stops at the bound and the export is
// reported as incomplete. The bound is three pages here, so that the case
// runs in a moment.
TEST_F(IoSettingsPagesTest, LogExportCutAtItsBoundIsReportedIncomplete) {
  constexpr int kBound = 3;
  // One real record exists, while the reported total is kBound * kLogRowsPerPage + 1, which needs
  // one page past the bound; for example, at 20 rows per page, 61 records need 4 pages.
  ASSERT_EQ(m_camera.Cmd("CAMLOG ADD 1 1 2026-12-12 10:00:00 the-only-record"), "OK");
  ASSERT_EQ(m_camera.Cmd("CAMLOG TOTAL " + std::to_string(kBound * kLogRowsPerPage + 1)), "OK");
  SelectTab(CDlgBaseSubInOutput::kTabLog);
  auto& page = PageOf<CDlgLog>(CDlgBaseSubInOutput::kTabLog);
  // Lowers the export's page bound to kBound on this page.
  page.SetExportPageLimitForTest(kBound);
  page.SetDlgItemText(IDC_LOG_START, L"");
  page.SetDlgItemText(IDC_LOG_END, L"");
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    Click(page.m_hWnd, IDC_LOG_EXPORT);
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The box reports the log as incomplete, yet still names the file, and the status line uses
    // the failure text with the same name.
    EXPECT_EQ(boxes.seen[0].text, L"文件导出失败，日志不完整\r\n 文件名:" + page.LastExport() + L"!");
  }
  EXPECT_EQ(LastStatus(), L"文件导出失败！" + page.LastExport());
  // One query per page up to the bound; the page past it is never asked for.
  EXPECT_EQ(CommandRequests(0x7400), kBound) << "every page up to the bound, once";
  std::ifstream file(page.LastExport().c_str(), std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The partial file still holds the one record that was fetched.
  EXPECT_NE(content.find("the-only-record\r\n"), std::string::npos) << "what was fetched is written";
}

TEST_F(IoSettingsPagesTest, SerialPageShowsPushedBytesOfItsPortAndSendsHexBytes) {
  LPR_SERIAL_PARAMETER port1{0, 5, 2, 1, 0, 1};
  // Stored as the record for port index 1 (the last argument), the port this page shows.
  uitest::SetCameraRecord(m_camera, 0x6100, &port1, sizeof(port1), 1);
  SelectTab(CDlgBaseSubInOutput::kTabSerial);
  auto& page = PageOf<CDlgBaseSubSerial>(CDlgBaseSubInOutput::kTabSerial);
  // The stored codes show as 9600 baud, even parity and camera control.
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_BAUD), L"9600");
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_PARITY), L"偶校验");
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_FUNCTION), L"摄像机控制");
  // Save a change and read it back.
  {
    Boxes boxes;
    ::SendMessageW(page.GetDlgItem(IDC_SER_BAUD), CB_SETCURSEL, 3, 0);
    Click(page.m_hWnd, IDC_SER_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"串口保存成功！");
  }
  EXPECT_EQ(uitest::ReadCameraRecord<LPR_SERIAL_PARAMETER>(m_camera, 0x6100, 1).baudRate, 3);
  SelectTab(CDlgBaseSubInOutput::kTabLog);
  SelectTab(CDlgBaseSubInOutput::kTabSerial);
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_BAUD), L"2400");

  // The push channel runs as the live page starts it.
  ASSERT_EQ(JxLPRClient_SetPlateInfoCallBack(m_handle, &IgnorePlate, nullptr, 0), 1);
  ASSERT_TRUE(m_camera.WaitCount("PUSHSESSIONS", 1));
  Click(page.m_hWnd, IDC_SER_OPEN);
  EXPECT_EQ(LastStatus(), L"端口1, 打开成功！");
  ASSERT_TRUE(page.ChannelOpen());
  // Bytes of port 2 are not shown on a page open for port 1.
  ASSERT_EQ(m_camera.Cmd("PUSH 0x1003 5858"), "OK 1");
  ASSERT_EQ(m_camera.Cmd("PUSH 0x1002 48656c6c6f"), "OK 1");
  EXPECT_TRUE(PumpUntil([&] { return page.GetDlgItemText(IDC_SER_RECEIVED) == L"Hello"; }))
      << "shown: " << page.GetDlgItemText(IDC_SER_RECEIVED).size();
  // Pumps for 300 ms with a condition that never holds, giving any late port-2 bytes time to show.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_RECEIVED), L"Hello");
  SetCheck(page, IDC_SER_HEXSHOW, true);
  // With hex display on, later bytes are appended as two upper-case hex digits and a blank each:
  // 41 0d becomes "41 0D ". The text already shown stays.
  Click(page.m_hWnd, IDC_SER_HEXSHOW);
  ASSERT_EQ(m_camera.Cmd("PUSH 0x1002 410d"), "OK 1");
  EXPECT_TRUE(PumpUntil([&] { return page.GetDlgItemText(IDC_SER_RECEIVED) == L"Hello41 0D "; }));
  Screenshot(page.m_hWnd, L"io_serial.png");

  // A hexadecimal send reaches the camera byte for byte (a one-digit token
  // is its value); an empty send is refused.
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    // An empty send text shows one box and sends nothing to 0x6105.
    page.SetDlgItemText(IDC_SER_SEND_TEXT, L"");
    Click(page.m_hWnd, IDC_SER_SEND);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(CommandBodies(0x6105).empty());
  }
  SetCheck(page, IDC_SER_HEXSEND, true);
  // "B" is a one-digit token and goes out as the byte 0b.
  page.SetDlgItemText(IDC_SER_SEND_TEXT, L"01 FE 0A B");
  Click(page.m_hWnd, IDC_SER_SEND);
  EXPECT_EQ(LastStatus(), L"数据发送成功！");
  const auto bodies = CommandBodies(0x6105);
  ASSERT_EQ(bodies.size(), 1u);
  // The body is 264 bytes: four zero bytes, the length 4 as a little-endian 32-bit number, the
  // bytes 01 fe 0a 0b, and zeros to the end.
  EXPECT_EQ(bodies[0].size(), 264u * 2);
  EXPECT_EQ(bodies[0].substr(0, 24), "000000000400000001fe0a0b");
  EXPECT_EQ(bodies[0].find_first_not_of('0', 24), std::string::npos);

  Click(page.m_hWnd, IDC_SER_CLOSE);
  EXPECT_EQ(LastStatus(), L"端口1,关闭成功！");
  EXPECT_FALSE(page.ChannelOpen());
  // After the close, bytes pushed for port 1 leave the page text unchanged.
  ASSERT_EQ(m_camera.Cmd("PUSH 0x1002 5a"), "OK 1");
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(page.GetDlgItemText(IDC_SER_RECEIVED), L"Hello41 0D ") << "a closed channel shows nothing more";
}

}  // namespace
