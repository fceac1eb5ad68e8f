// The control's widgets and report list under Wine.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "Messages.h"
#include "ReportCtrl.h"
#include "Widgets.h"
#include "res/resource.h"
#include "ui_test_ids.h"
#include "ui_test_support.h"
#include "win32ui/Dialog.h"

namespace {

using uitest::ModalCloser;
using uitest::Pump;

// The form dialog with a report list, a progress bar and the two address
// fields bound by data exchange; it records the list's notifications.
class WidgetForm : public ui::Dialog {
 public:
  WidgetForm() : ui::Dialog(IDD_TEST_FORM) {}
  CReportCtrl m_list;
  CMyProgress m_progress;
  ui::IPAddress m_ip;
  CSubNetMask m_mask;
  // Sentinels no sort notification in these tests carries (column 0, flag 1 or 0), so a missing
  // notification shows up as a mismatch rather than a stale match.
  int m_sortedColumn = -2;
  LPARAM m_sortedAscending = -1;
  int m_sortedCount = 0;
  // Counts EN_SETFOCUS commands from the mask field; the mask test checks that the count rises by
  // one for each focus message it sends.
  int m_maskFocusSeen = 0;

 protected:
  // Binds each member to its dialog item by ID, so the tests reach the live controls through these
  // members.
  void DoDataExchange(ui::DataExchange& dx) override {
    dx.Control(IDC_T_LIST, m_list);
    dx.Control(IDC_T_PROGRESS, m_progress);
    dx.Control(IDC_T_IP, m_ip);
    dx.Control(IDC_T_MASK, m_mask);
  }
  // The report list posts its sort result here: wParam is the sorted column and lParam is 1 for
  // ascending or 0 for descending. Returning true marks it handled; every other message falls
  // through to the base dialog.
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) override {
    if (msg == WM_REPORTCTRL_SORTED) {
      m_sortedColumn = static_cast<int>(wp);
      m_sortedAscending = lp;
      ++m_sortedCount;
      return true;
    }
    return false;
  }
  // Returns false even for the mask's focus command, so the default handling still runs after
  // counting; the mask test needs both the proposed mask and the count.
  bool OnCommand(UINT id, UINT code, HWND) override {
    if (id == IDC_T_MASK && code == EN_SETFOCUS) ++m_maskFocusSeen;
    return false;
  }
};

class WidgetTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE stops the test here if the form cannot be created on the host, so no test body
  // runs against a missing window.
  void SetUp() override {
    m_host = uitest::CreateHostWindow();
    ASSERT_TRUE(m_form.Create(m_host));
    m_form.ShowWindow(SW_SHOW);
  }
  // The form is destroyed before the host window it was created on.
  void TearDown() override {
    m_form.DestroyWindow();
    ::DestroyWindow(m_host);
  }
  // Reads one column's texts from top to bottom, so a sort result can be compared with an expected
  // vector in one step.
  std::vector<std::wstring> Column(int col) {
    std::vector<std::wstring> v;
    for (int i = 0; i < m_form.m_list.GetItemCount(); ++i) v.push_back(m_form.m_list.GetItemText(i, col));
    return v;
  }
  // Builds the LVN_COLUMNCLICK notification a list view sends its parent, with iItem -1 as for a
  // header click, and sends it to the form. The report control's sort is therefore reached through
  // the parent's notification routing, as a real click would reach it.
  void ClickHeader(int column) {
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = m_form.m_list.m_hWnd;
    nm.hdr.idFrom = IDC_T_LIST;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    ::SendMessageW(m_form.m_hWnd, WM_NOTIFY, IDC_T_LIST, (LPARAM)&nm);
  }
  HWND m_host = nullptr;
  WidgetForm m_form;
};

TEST_F(WidgetTest, ReportHeaderIsBuiltFromOneText) {
  CReportCtrl& list = m_form.m_list;
  ASSERT_NE(list.m_hWnd, nullptr);
  EXPECT_EQ(list.GetStyle() & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
  // The header text holds one "name, width" pair per column, with pairs separated by semicolons. A
  // column given no alignment is left-aligned.
  ASSERT_TRUE(list.SetColumnHeader(L"索引, 40;车牌号码, 95"));
  ASSERT_EQ(list.GetColumnCount(), 2);
  EXPECT_EQ(list.GetColumnWidth(0), 40);
  EXPECT_EQ(list.GetColumnWidth(1), 95);
  LVCOLUMNW col{};
  wchar_t name[32] = {};
  col.mask = LVCF_TEXT | LVCF_FMT;
  col.pszText = name;
  col.cchTextMax = 32;
  list.GetColumn(1, &col);
  EXPECT_STREQ(name, L"车牌号码");
  EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);

  // Four segments give three columns, because the empty one between ";;" is skipped. The name with
  // no width gets 100. A third field of 2 gives right alignment and 1 gives centre alignment. A
  // text made only of empty segments yields no column and returns false.
  ASSERT_TRUE(list.SetColumnHeader(L"名称;;值,60,2;中,70,1"));
  ASSERT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetColumnWidth(0), 100);
  col.mask = LVCF_FMT;
  list.GetColumn(1, &col);
  EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
  list.GetColumn(2, &col);
  EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_CENTER);
  EXPECT_FALSE(list.SetColumnHeader(L";;"));
}

TEST_F(WidgetTest, ReportSortsNumbersPercentagesDatesAndTexts) {
  CReportCtrl& list = m_form.m_list;
  // Column 1 holds each row's original index. That index also sets the row's user data (index + 1)
  // and its text colour (red = index), so each row's whole record can be traced after sorting.
  list.SetColumnHeader(L"值,80;行,40");
  struct Case {
    std::vector<std::wstring> cells;
    std::vector<std::wstring> ascending;
  } cases[] = {
      {{L"100", L"9", L"10"}, {L"9", L"10", L"100"}},
      {{L"12.5%", L"3%", L"100%"}, {L"3%", L"12.5%", L"100%"}},
      {{L"2024-01-05", L"2023-12-31", L"2024-01-04"}, {L"2023-12-31", L"2024-01-04", L"2024-01-05"}},
      {{L"z", L"Z", L"y"}, {L"Z", L"y", L"z"}},  // not numbers: code units, case-sensitive
      {{L"ff", L"A", L"1f"}, {L"A", L"1f", L"ff"}},  // hexadecimal before text
      {{L"辽", L"京", L"z"}, {L"z", L"京", L"辽"}},
  };
  for (const auto& c : cases) {
    list.DeleteAllItems();
    int rows[3];
    for (int i = 0; i < 3; ++i) {
      rows[i] = list.InsertItem(i, c.cells[i].c_str());
      list.SetItemText(rows[i], 1, std::to_wstring(i).c_str());
      list.SetItemUserData(rows[i], reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
      list.SetItemTextColor(rows[i], 0, RGB(i, 0, 0));
    }
    int before = m_form.m_sortedCount;
    ClickHeader(0);
    // For example, numeric comparison gives 9, 10, 100, where plain text order would give "10",
    // "100", "9". The hex case expects A, 1f, ff, which follows the values 10, 31 and 255.
    EXPECT_EQ(Column(0), c.ascending);
    EXPECT_EQ(m_form.m_sortedCount, before + 1);
    EXPECT_EQ(m_form.m_sortedColumn, 0);
    // Each case's first click is expected to sort ascending, even though the previous case left
    // column 0 descending.
    EXPECT_EQ(m_form.m_sortedAscending, 1);
    // Every row keeps its own record (texts, user data and colours move together).
    for (int r = 0; r < 3; ++r) {
      // Recovers the row's original index from column 1, which travels with the row. User data and
      // colour must then match that index.
      int original = _wtoi(list.GetItemText(r, 1).c_str());
      EXPECT_EQ(list.GetItemUserData(r), reinterpret_cast<void*>(static_cast<intptr_t>(original + 1)));
      EXPECT_EQ(list.GetItemTextColor(r, 0), RGB(original, 0, 0));
    }
    ClickHeader(0);  // the same column again: descending
    std::vector<std::wstring> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(Column(0), descending);
    // A second click on the same column reverses the order. It reports 0 in lParam and clears
    // IsSortAscending.
    EXPECT_EQ(m_form.m_sortedAscending, 0);
    EXPECT_FALSE(list.IsSortAscending());
  }
  // A column outside the list does nothing.
  int before = m_form.m_sortedCount;
  // The list has only two columns, so column 5 must not sort or notify.
  ClickHeader(5);
  EXPECT_EQ(m_form.m_sortedCount, before);
}

TEST_F(WidgetTest, ReportColoursReachTheCustomDrawAndRowsFreeTheirRecords) {
  CReportCtrl& list = m_form.m_list;
  list.SetColumnHeader(L"a,50;b,50");
  for (int i = 0; i < 4; ++i) list.InsertItem(i, L"x");
  // Row -1 applies the colour to all rows. Columns not named still read the stored colour, as the
  // loop below checks column 1.
  list.SetItemTextColor(-1, 0, RGB(1, 2, 3));  // every row
  list.SetItemBkColor(2, 0, RGB(9, 8, 7));     // one row, every cell
  for (int r = 0; r < 4; ++r) EXPECT_EQ(list.GetItemTextColor(r, 1), RGB(1, 2, 3));
  EXPECT_EQ(list.GetItemBkColor(2, 1), RGB(9, 8, 7));
  // A row with no background set reports the system window colour.
  EXPECT_EQ(list.GetItemBkColor(1, 1), ::GetSysColor(COLOR_WINDOW));

  // The custom-draw notification is sent through the form, just as the list view sends it. At
  // prepaint the list asks for item notifications, and at item prepaint it asks for subitem
  // notifications. At subitem prepaint for row 2, column 1, it fills the stored colours into the
  // structure and lets the default drawing continue.
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdr.hwndFrom = list.m_hWnd;
  cd.nmcd.hdr.idFrom = IDC_T_LIST;
  cd.nmcd.hdr.code = NM_CUSTOMDRAW;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  EXPECT_EQ(::SendMessageW(m_form.m_hWnd, WM_NOTIFY, IDC_T_LIST, (LPARAM)&cd), CDRF_NOTIFYITEMDRAW);
  cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  EXPECT_EQ(::SendMessageW(m_form.m_hWnd, WM_NOTIFY, IDC_T_LIST, (LPARAM)&cd), CDRF_NOTIFYSUBITEMDRAW);
  cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
  cd.nmcd.dwItemSpec = 2;
  cd.iSubItem = 1;
  EXPECT_EQ(::SendMessageW(m_form.m_hWnd, WM_NOTIFY, IDC_T_LIST, (LPARAM)&cd), CDRF_DODEFAULT);
  EXPECT_EQ(cd.clrText, RGB(1, 2, 3));
  EXPECT_EQ(cd.clrTextBk, RGB(9, 8, 7));

  EXPECT_FALSE(list.EndEdit(TRUE));  // the editor is off
  // Dropping row 1's record zeroes its item data, and its text colour falls back to the system
  // window-text colour. DeleteAllItems then returns the four rows it removed.
  list.FreeItemData(1);
  EXPECT_EQ(list.GetItemData(1), 0);
  EXPECT_EQ(list.GetItemTextColor(1, 0), ::GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(list.DeleteAllItems(), 4);
  EXPECT_EQ(list.GetItemCount(), 0);
}

// Prefills an off-screen bitmap of the bar's client size with RGB(1,1,1), then has the control
// print its client area into it. A pixel at row 1 that still reads RGB(1,1,1) means the control
// painted nothing there.
COLORREF ProgressPixel(CMyProgress& p, int x) {
  RECT rc = p.GetClientRect();
  HDC screen = ::GetDC(nullptr);
  ui::MemoryDC mem(screen, rc.right, rc.bottom);
  ::ReleaseDC(nullptr, screen);
  ui::Brush grey = ui::SolidBrush(RGB(1, 1, 1));
  ::FillRect(mem, &rc, grey);
  ::SendMessageW(p.m_hWnd, WM_PRINTCLIENT, (WPARAM)mem.Get(), PRF_CLIENT);
  return ::GetPixel(mem, x, 1);
}

TEST_F(WidgetTest, ProgressDrawsItsBarAndNothingForAnEmptyRange) {
  CMyProgress& p = m_form.m_progress;
  CMyProgress unbound;
  // A progress bar with no window returns -1 from SetPos.
  EXPECT_EQ(unbound.SetPos(10), -1);
  p.m_clrBar = RGB(0, 255, 0);
  p.m_clrBk = RGB(255, 255, 255);
  p.m_clrText = RGB(255, 0, 0);
  p.SetRange(0, 100);
  // SetPos returns the previous position: 0 the first time, then 50.
  EXPECT_EQ(p.SetPos(50), 0);
  EXPECT_EQ(p.SetPos(50), 50);
  int width = p.GetClientRect().right;
  // Position 50 of 0..100 fills half the client width. A pixel at x=1 lies in the bar, and one at
  // width/2+2 lies past it on the background.
  EXPECT_EQ(p.m_nBarWidth, width / 2);
  EXPECT_EQ(ProgressPixel(p, 1), RGB(0, 255, 0));
  EXPECT_EQ(ProgressPixel(p, width / 2 + 2), RGB(255, 255, 255));
  p.SetRange(5, 5);
  EXPECT_EQ(ProgressPixel(p, 1), RGB(1, 1, 1)) << "minimum equal to maximum draws nothing";
}

// A blank mask field proposes the classful mask of its address when it gets
// the focus; a mask it shows (the camera's, or one typed) stays as it is.
TEST_F(WidgetTest, ABlankSubnetMaskProposesTheClassfulMaskOnFocus) {
  // Links the mask to the address field, so that on focus the mask can read the address it derives
  // its class from.
  m_form.m_mask.m_pIPAddress = &m_form.m_ip;
  // MAKEIPADDRESS places the first octet in the high byte, so ip(10,1,2,3) reads 10 first.
  auto ip = [](int a, int b, int c, int d) { return static_cast<DWORD>(MAKEIPADDRESS(a, b, c, d)); };
  constexpr DWORD kBlank = 0xFFFFFFFF;  // the field shows no number
  struct Case {
    DWORD address;
    DWORD before;  // what the mask shows when it gets the focus
    DWORD mask;    // what it shows then; kBlank for blank
  } cases[] = {
      {ip(10, 1, 2, 3), kBlank, ip(255, 0, 0, 0)},
      {ip(172, 16, 0, 1), kBlank, ip(255, 255, 0, 0)},
      {ip(192, 168, 1, 20), kBlank, ip(255, 255, 255, 0)},
      {ip(230, 0, 0, 1), kBlank, kBlank},  // no classful mask: left blank
      {ip(10, 1, 2, 3), ip(255, 255, 255, 0), ip(255, 255, 255, 0)},
      {ip(192, 168, 1, 20), ip(255, 255, 0, 0), ip(255, 255, 0, 0)},
      {ip(172, 16, 0, 1), ip(0, 0, 0, 0), ip(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // On failure, prints the address and the starting mask in hex to identify the case.
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.before);
    m_form.m_ip.SetAddress(c.address);
    if (c.before == kBlank)
      m_form.m_mask.ClearAddress();
    else
      m_form.m_mask.SetAddress(c.before);
    int seen = m_form.m_maskFocusSeen;
    // What the address control tells its parent when one of its fields gets the focus.
    ::SendMessageW(m_form.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_T_MASK, EN_SETFOCUS), (LPARAM)m_form.m_mask.m_hWnd);
    DWORD mask = 0;
    if (c.mask == kBlank) {
      EXPECT_TRUE(m_form.m_mask.IsBlank());
    } else {
      // Four fields must be filled for the proposal or the kept mask to count.
      EXPECT_EQ(m_form.m_mask.GetAddress(mask), 4);
      EXPECT_EQ(mask, c.mask);
    }
    EXPECT_EQ(m_form.m_maskFocusSeen, seen + 1) << "the page sees the notification too";
  }
}

// Makes a blank screen-compatible bitmap. Only its size matters to the strips built from it.
HBITMAP MakeStrip(int w, int h) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  ::ReleaseDC(nullptr, screen);
  return bmp;
}

TEST_F(WidgetTest, BitSliderShowsItsPositionInTheTooltip) {
  CBitSlider slider;
  ASSERT_TRUE(slider.SubclassDlgItem(IDC_T_SLIDER, m_form.m_hWnd));
  slider.SetRange(0, 100, TRUE);
  slider.m_pStripBefore = new CBitStrip(MakeStrip(200, 20), 0, 0);
  slider.m_pStripAfter = new CBitStrip(MakeStrip(200, 20), 0, 0);
  slider.m_bOwnsStrips = TRUE;
  // A 30×12 strip cut into 10×12 frames yields 30/10 = 3 frames laid out horizontally, and the
  // thumb window takes one frame's size.
  auto* thumb = new CBitStrip(MakeStrip(30, 12), 10, 12);  // three frames side by side
  EXPECT_EQ(thumb->FrameCount(), 3);
  EXPECT_FALSE(thumb->IsVertical());
  ASSERT_TRUE(slider.SetThumbStrip(thumb));
  ASSERT_NE(slider.m_thumb.m_hWnd, nullptr);
  // The tooltip is expected to hold two tools once the thumb exists.
  EXPECT_EQ(slider.Tooltip().GetToolCount(), 2);
  RECT tr = slider.m_thumb.GetClientRect();
  EXPECT_EQ(tr.right, 10);
  EXPECT_EQ(tr.bottom, 12);
  slider.SetPos(5);
  ::SendMessageW(slider.m_hWnd, WM_LBUTTONUP, 0, 0);
  // With the range 0..100, position 5 reads "5%" after the button is released.
  EXPECT_EQ(slider.TooltipText(), L"5%");
  EXPECT_EQ(slider.Tooltip().GetToolText(slider.m_hWnd), L"5%");
  // The wheel is ignored.
  ::SendMessageW(slider.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(slider.GetPos(), 5);
  // The thumb lies on the slider's own thumb (placed on every paint).
  slider.RedrawNow();
  RECT own = slider.GetThumbRect();
  RECT placed = slider.m_thumb.GetRectInParent();
  // The thumb is centred horizontally on the slider's own thumb. For example, an own thumb 6 wide
  // gives left = own.left + (10 - 6) / 2 = own.left + 2. Its top is the fixed offset.
  EXPECT_EQ(placed.left, own.left + (10 - (own.right - own.left)) / 2);
  EXPECT_EQ(placed.top, slider.m_nThumbOffset);

  // The thumb's frames: hover, leave, press, release.
  CBitWnd& t = slider.m_thumb;
  ::SendMessageW(t.m_hWnd, WM_MOUSEHOVER, 0, 0);
  // Hovering shows frame 1 and pressing shows frame 2. Release returns to hover, and leaving
  // returns to frame 0. A checked thumb that loses the mouse keeps the pressed frame 2.
  EXPECT_EQ(t.m_nFrame, 1);
  ::SendMessageW(t.m_hWnd, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(t.m_nFrame, 2);
  ::SendMessageW(t.m_hWnd, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(t.m_nFrame, 1);
  ::SendMessageW(t.m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(t.m_nFrame, 0);
  t.m_bChecked = TRUE;
  ::SendMessageW(t.m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(t.m_nFrame, 2);
  // The slider window is destroyed before the object leaves scope.
  slider.DestroyWindow();
}

// With four frames, a disabled button shows frame 3 whatever its hover or press state, pressing
// shows 2 and hovering shows 1. With fewer frames, the index falls to a lower one, as the rows
// show: pressed and disabled give 2 with three frames, and a press without hover gives 0 with two.
TEST(CaptionButton, FrameOfEachState) {
  struct Case {
    BOOL hover, pressed, disabled;
    int frames;
    int frame;
  } cases[] = {
      {TRUE, TRUE, TRUE, 1, 0},  // one frame: always frame 0
      {FALSE, FALSE, FALSE, 4, 0}, {TRUE, FALSE, FALSE, 4, 1}, {TRUE, TRUE, FALSE, 4, 2},
      {TRUE, TRUE, TRUE, 4, 3},    {TRUE, TRUE, TRUE, 3, 2},   {TRUE, FALSE, FALSE, 2, 1},
      {FALSE, TRUE, FALSE, 2, 0},
  };
  for (const auto& c : cases) {
    CDUIButton b;
    b.m_bHover = c.hover;
    b.m_bPressed = c.pressed;
    b.m_bDisabled = c.disabled;
    b.m_nFrames = c.frames;
    EXPECT_EQ(b.FrameIndex(), c.frame);
  }
}

TEST(Prompt, EmphasisShowsTheTextInRedWithConfirm) {
  HWND host = uitest::CreateHostWindow();
  for (int emphasis : {0, 1}) {
    CDlgPrompt prompt;
    prompt.m_strText = L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！";
    prompt.m_nEmphasis = emphasis;
    // The closer is expected to record one entry for the prompt titled here, holding the prompt
    // item's text and the confirm button's caption, and to end the dialog with IDOK.
    ModalCloser closer(L"提示", IDC_STATIC_PROMPT);
    EXPECT_EQ(prompt.DoModal(host), IDOK);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, prompt.m_strText);
    // Emphasis 1 gives the confirm button a different caption from emphasis 0.
    EXPECT_EQ(closer.seen()[0].okText, emphasis ? L"确定" : L"退出");
  }
  ::DestroyWindow(host);
}

}  // namespace
