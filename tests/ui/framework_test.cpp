// The user-interface framework under Wine: data exchange, modal and modeless
// dialogs, the pages' message hook and key filter, the colour button, and
// the control's shared helpers that need Windows.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "Messages.h"
#include "ShellHelpers.h"
#include "ui_test_ids.h"
#include "ui_test_support.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Common.h"
#include "win32ui/Com.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/GdiplusInc.h"
#include "win32ui/Hooks.h"
#include "win32ui/ShellDialogs.h"

namespace {

using uitest::ModalCloser;
using uitest::Pump;

class FormDialog : public ui::Dialog {
 public:
  FormDialog() : ui::Dialog(IDD_TEST_FORM) {}
  std::wstring m_text = L"初始";
  int m_int = 42;
  unsigned int m_uint = 7;
  int m_check = BST_CHECKED;
  int m_radio = 1;
  int m_combo = 2;
  DWORD m_ip = MAKEIPADDRESS(192, 168, 1, 20);
  int m_slider = 30;
  SYSTEMTIME m_date{2024, 2, 0, 29, 0, 0, 0, 0};
  int m_initCalls = 0;
  int m_preTranslated = 0;
  bool m_swallowF2 = false;

 protected:
  BOOL OnInitDialog() override {
    ++m_initCalls;
    ui::ComboBox combo;
    combo.m_hWnd = GetDlgItem(IDC_T_COMBO);
    for (const wchar_t* s : {L"零", L"一", L"二", L"三"}) combo.AddString(s);
    combo.m_hWnd = nullptr;
    ::SendDlgItemMessageW(m_hWnd, IDC_T_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    return ui::Dialog::OnInitDialog();
  }
  void DoDataExchange(ui::DataExchange& dx) override {
    dx.Text(IDC_T_TEXT, m_text);
    dx.Text(IDC_T_INT, m_int);
    dx.Text(IDC_T_UINT, m_uint);
    dx.Check(IDC_T_CHECK, m_check);
    dx.Radio(IDC_T_RADIO1, m_radio);
    dx.CBIndex(IDC_T_COMBO, m_combo);
    dx.IPAddress(IDC_T_IP, m_ip);
    dx.Slider(IDC_T_SLIDER, m_slider);
    dx.DateTime(IDC_T_DATE, m_date);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) ++m_preTranslated;
    if (m_swallowF2 && ui::IsKeyDown(msg, VK_F2)) return TRUE;
    return ui::Dialog::PreTranslateMessage(msg);
  }
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { m_host = uitest::CreateHostWindow(); }
  void TearDown() override { ::DestroyWindow(m_host); }
  HWND m_host = nullptr;
};

TEST_F(FrameworkTest, DataExchangeWritesAndReadsEveryKind) {
  FormDialog dlg;
  ASSERT_TRUE(dlg.Create(m_host));
  EXPECT_EQ(dlg.m_initCalls, 1);
  // Members -> controls.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_T_TEXT), L"初始");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_T_INT), L"42");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_T_CHECK), BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_T_RADIO2), BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_T_RADIO1), BST_UNCHECKED);
  EXPECT_EQ(::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_COMBO, CB_GETCURSEL, 0, 0), 2);
  DWORD ip = 0;
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_IP, IPM_GETADDRESS, 0, (LPARAM)&ip);
  EXPECT_EQ(ip, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)));
  EXPECT_EQ(::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_SLIDER, TBM_GETPOS, 0, 0), 30);

  // Controls -> members.
  dlg.SetDlgItemText(IDC_T_TEXT, L"京A12345");
  dlg.SetDlgItemText(IDC_T_INT, L"  -17 ");
  dlg.SetDlgItemText(IDC_T_UINT, L"4000000000");
  dlg.CheckDlgButton(IDC_T_CHECK, BST_UNCHECKED);
  ::CheckRadioButton(dlg.m_hWnd, IDC_T_RADIO1, IDC_T_RADIO3, IDC_T_RADIO3);
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_COMBO, CB_SETCURSEL, 0, 0);
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 1));
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_SLIDER, TBM_SETPOS, TRUE, 77);
  SYSTEMTIME st{2023, 12, 0, 31, 0, 0, 0, 0};
  ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_DATE, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_text, L"京A12345");
  EXPECT_EQ(dlg.m_int, -17);
  EXPECT_EQ(dlg.m_uint, 4000000000u);
  EXPECT_EQ(dlg.m_check, BST_UNCHECKED);
  EXPECT_EQ(dlg.m_radio, 2);
  EXPECT_EQ(dlg.m_combo, 0);
  EXPECT_EQ(dlg.m_ip, static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 1)));
  EXPECT_EQ(dlg.m_slider, 77);
  EXPECT_EQ(dlg.m_date.wYear, 2023);
  EXPECT_EQ(dlg.m_date.wMonth, 12);
  EXPECT_EQ(dlg.m_date.wDay, 31);
  dlg.DestroyWindow();
}

// A value that no choice shows (a list index beyond the list, a radio index
// beyond the group, a check state a two-state box cannot show) goes back as
// it was given while the control shows what it showed; the operator's pick,
// and a later exchange to the controls, take over; a forgotten control
// gives what it shows.
TEST_F(FrameworkTest, ChoiceExchangesGiveBackWhatNoChoiceShowsUntilTheOperatorPicks) {
  FormDialog dlg;
  ASSERT_TRUE(dlg.Create(m_host));
  struct Case {
    const char* name;
    int FormDialog::*member;
    int id;
    int odd;                          // a value no choice of the control shows
    std::function<void(HWND)> pick;  // the operator's pick
    int picked;
  };
  auto selectItem = [](int index) {
    return [index](HWND dlg) { ::SendDlgItemMessageW(dlg, IDC_T_COMBO, CB_SETCURSEL, index, 0); };
  };
  const Case cases[] = {
      {"list: beyond the items", &FormDialog::m_combo, IDC_T_COMBO, 9, selectItem(3), 3},
      {"list: negative", &FormDialog::m_combo, IDC_T_COMBO, -7, selectItem(0), 0},
      {"radio: beyond the group", &FormDialog::m_radio, IDC_T_RADIO1, 5,
       [](HWND dlg) { ::CheckRadioButton(dlg, IDC_T_RADIO1, IDC_T_RADIO3, IDC_T_RADIO1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.*c.member = c.odd;
    dlg.UpdateData(FALSE);
    EXPECT_TRUE(dlg.Unchanged(c.id));
    if (c.id == IDC_T_COMBO) {
      EXPECT_EQ(::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_COMBO, CB_GETCURSEL, 0, 0), CB_ERR) << "no item shown";
    }
    dlg.*c.member = 12345;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.*c.member, c.odd) << "given back as it came";
    // Saved twice, still the same: the save does not take the value over.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.*c.member, c.odd);
    c.pick(dlg.m_hWnd);
    EXPECT_FALSE(dlg.Unchanged(c.id));
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.*c.member, c.picked) << "the operator's pick";
    // A new exchange to the controls shows the pick: it is what goes back.
    dlg.UpdateData(FALSE);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.*c.member, c.picked);
  }
  // A two-state box given a state it cannot show.
  dlg.m_check = BST_INDETERMINATE;
  dlg.UpdateData(FALSE);
  const LRESULT shown = ::SendDlgItemMessageW(dlg.m_hWnd, IDC_T_CHECK, BM_GETCHECK, 0, 0);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_check, BST_INDETERMINATE);
  dlg.CheckDlgButton(IDC_T_CHECK, shown == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_check, shown == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);

  // A control the page fills itself: unchanged from the note on, changed by
  // any edit; forgotten, nothing counts as unchanged and the controls give
  // what they show.
  dlg.SetDlgItemText(IDC_T_TEXT, L"粤B12345");
  EXPECT_FALSE(dlg.Unchanged(IDC_T_TEXT)) << "never noted";
  dlg.NoteShown(IDC_T_TEXT);
  EXPECT_TRUE(dlg.Unchanged(IDC_T_TEXT));
  dlg.SetDlgItemText(IDC_T_TEXT, L"粤B12346");
  EXPECT_FALSE(dlg.Unchanged(IDC_T_TEXT));
  dlg.m_combo = 9;
  dlg.UpdateData(FALSE);
  dlg.ForgetShown();
  EXPECT_FALSE(dlg.Unchanged(IDC_T_COMBO));
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_combo, -1) << "what the list shows: no item";
  dlg.DestroyWindow();
}

// A list shows the text of its selection. Refilled while the dialog is open
// with the same text selected (at another number: an item before it gone,
// the items in another order), it still shows what it was given, and the
// exchange gives back the value it was given; another text, or none, is a
// change.
TEST_F(FrameworkTest, AListRefilledWithTheSameTextSelectedIsUnchanged) {
  FormDialog dlg;
  ASSERT_TRUE(dlg.Create(m_host));
  HWND combo = dlg.GetDlgItem(IDC_T_COMBO);
  auto refill = [combo](std::initializer_list<const wchar_t*> items, const wchar_t* selected) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int at = -1;
    for (const wchar_t* item : items) {
      const int index = static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)));
      if (selected && at < 0 && std::wstring(item) == selected) at = index;
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  };
  struct Case {
    const char* name;
    int given;
    std::initializer_list<const wchar_t*> items;  // the list refilled ...
    const wchar_t* selected;                      // ... with this text selected (none when null)
    bool unchanged;
    int saved;  // what the exchange then gives
  };
  const Case cases[] = {
      {"an item before it gone", 1, {L"一", L"二", L"三"}, L"一", true, 1},
      {"the items in another order", 1, {L"三", L"二", L"一", L"零"}, L"一", true, 1},
      {"the same items", 2, {L"零", L"一", L"二", L"三"}, L"二", true, 2},
      {"its text gone", 1, {L"零", L"二", L"三"}, nullptr, false, -1},
      {"another text at its number", 1, {L"零", L"四", L"二"}, L"四", false, 1},
      {"another text at another number", 1, {L"零", L"一", L"四"}, L"四", false, 2},
      // No item shown, then an item whose text is empty: the operator picked it.
      {"an empty item where none was shown", 9, {L"", L"一"}, L"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refill({L"零", L"一", L"二", L"三"}, nullptr);
    dlg.m_combo = c.given;
    dlg.UpdateData(FALSE);
    ASSERT_TRUE(dlg.Unchanged(IDC_T_COMBO));
    refill(c.items, c.selected);
    EXPECT_EQ(dlg.Unchanged(IDC_T_COMBO), c.unchanged);
    dlg.m_combo = 12345;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_combo, c.saved);
  }
  dlg.DestroyWindow();
}

TEST_F(FrameworkTest, IntegerThatDoesNotParseShowsThePromptAndStopsTheExchange) {
  FormDialog dlg;
  ASSERT_TRUE(dlg.Create(m_host));
  dlg.ShowWindow(SW_SHOW);
  struct Case {
    int id;
    const wchar_t* text;
  } cases[] = {{IDC_T_INT, L"12x"}, {IDC_T_INT, L""}, {IDC_T_INT, L"99999999999"}, {IDC_T_UINT, L"-1"}};
  for (const auto& c : cases) {
    dlg.UpdateData(FALSE);
    dlg.m_int = 5;
    dlg.m_uint = 6;
    dlg.m_check = BST_CHECKED;
    dlg.SetDlgItemText(c.id, c.text);
    dlg.CheckDlgButton(IDC_T_CHECK, BST_UNCHECKED);  // exchanged after the number
    ModalCloser closer(L"提示");
    EXPECT_FALSE(dlg.UpdateData(TRUE)) << c.text;
    ASSERT_EQ(closer.seen().size(), 1u) << c.text;
    EXPECT_EQ(closer.seen()[0].text, L"请输入一个整数。");
    EXPECT_EQ(dlg.m_int, 5);
    EXPECT_EQ(dlg.m_uint, 6u);
    EXPECT_EQ(dlg.m_check, BST_CHECKED) << "the exchange went on after the failure";
    EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(c.id));
  }
  dlg.DestroyWindow();
}

TEST_F(FrameworkTest, DoModalRunsItsOwnLoopWithPreTranslateMessage) {
  FormDialog dlg;
  dlg.m_swallowF2 = true;
  // Keys posted into the modal loop: F2 is taken by PreTranslateMessage, then OK ends it.
  struct Driver {
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
      HWND dlgWnd = ::FindWindowW(L"#32770", L"测试");
      if (!dlgWnd) return;
      ::KillTimer(nullptr, id);
      HWND edit = ::GetDlgItem(dlgWnd, IDC_T_INT);
      ::SetWindowTextW(edit, L"123");
      ::PostMessageW(edit, WM_KEYDOWN, VK_F2, 0);
      ::PostMessageW(dlgWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(dlgWnd, IDOK));
    }
  };
  UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &Driver::Tick);
  EXPECT_TRUE(::IsWindowEnabled(m_host));
  INT_PTR r = dlg.DoModal(m_host);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(dlg.m_int, 123);  // OnOK exchanged the data
  EXPECT_GE(dlg.m_preTranslated, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(m_host)) << "the owner stays disabled";
}

// A page with the product's conventions and a hook while shown.
class TestPage : public ui::Page {
 public:
  TestPage() : ui::Page(IDD_TEST_PAGE) {}
  int m_okCalls = 0;
  int m_edit1KeyDowns = 0;

 protected:
  void OnOK() override { ++m_okCalls; }
};

// Counts the key-downs that reach an edit.
class KeyCounter : public ui::Edit {
 public:
  int m_returns = 0;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT&) override {
    if (msg == WM_KEYDOWN && wp == VK_RETURN) ++m_returns;
    return false;
  }
};

TEST_F(FrameworkTest, PageHookRunsTheDialogKeysOnlyWhileShown) {
  TestPage page;
  ASSERT_TRUE(page.Create(m_host));
  EXPECT_FALSE(page.HasMessageHook());
  KeyCounter edit1;
  ASSERT_TRUE(edit1.SubclassDlgItem(IDC_P_EDIT1, page.m_hWnd));
  HWND outside = ::CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 300, 100, 20, m_host, nullptr,
                                   nullptr, nullptr);
  KeyCounter outsideEdit;
  ASSERT_TRUE(outsideEdit.SubclassWindow(outside));

  page.ShowWindow(SW_SHOW);
  EXPECT_TRUE(page.HasMessageHook());
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 1);
  page.ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 1) << "showing again installs no second hook";

  // Tab moves the focus through the page's controls (the dialog keys).
  ::SetFocus(edit1.m_hWnd);
  ::PostMessageW(edit1.m_hWnd, WM_KEYDOWN, VK_TAB, 0);
  Pump(100);
  EXPECT_EQ(::GetFocus(), page.GetDlgItem(IDC_P_EDIT2));

  // Enter inside the page is blanked: it reaches neither the edit nor OnOK.
  ::SetFocus(edit1.m_hWnd);
  ::PostMessageW(edit1.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  Pump(100);
  EXPECT_EQ(edit1.m_returns, 0);
  EXPECT_EQ(page.m_okCalls, 0);
  EXPECT_TRUE(page.IsWindowVisible());

  // Enter for a window outside the page goes on (a message box, another page).
  ::PostMessageW(outside, WM_KEYDOWN, VK_RETURN, 0);
  Pump(100);
  EXPECT_EQ(outsideEdit.m_returns, 1);

  // Hidden: no hook, Enter reaches the edit again.
  page.ShowWindow(SW_HIDE);
  EXPECT_FALSE(page.HasMessageHook());
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 0);
  ::PostMessageW(edit1.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  Pump(100);
  EXPECT_EQ(edit1.m_returns, 1);

  page.DestroyWindow();
  ::DestroyWindow(outside);
}

// A page whose hooks follow the focus of its first edit only.
class EditingPage : public ui::Page {
 public:
  EditingPage() : ui::Page(IDD_TEST_PAGE, Hook::WhileEditing) {}

 protected:
  bool IsHookedEdit(int id) const override { return id == IDC_P_EDIT1; }
};

TEST_F(FrameworkTest, PageHookWhileEditingFollowsTheFocusOfItsEdits) {
  EditingPage page;
  ASSERT_TRUE(page.Create(m_host));
  page.ShowWindow(SW_SHOW);
  EXPECT_FALSE(page.HasMessageHook()) << "showing installs nothing";
  // The other edit brings no hook.
  ::SetFocus(page.GetDlgItem(IDC_P_EDIT2));
  Pump(50);
  EXPECT_FALSE(page.HasMessageHook());
  // The named edit brings both hooks.
  ::SetFocus(page.GetDlgItem(IDC_P_EDIT1));
  Pump(50);
  EXPECT_TRUE(page.HasMessageHook());
  EXPECT_TRUE(page.HasMouseHook());
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 2);
  // Losing the focus drops the message hook; the mouse hook stays.
  ::SetFocus(page.GetDlgItem(IDC_P_EDIT2));
  Pump(50);
  EXPECT_FALSE(page.HasMessageHook());
  EXPECT_TRUE(page.HasMouseHook());
  // Focus again, then hidden: nothing remains.
  ::SetFocus(page.GetDlgItem(IDC_P_EDIT1));
  Pump(50);
  EXPECT_TRUE(page.HasMessageHook());
  page.ShowWindow(SW_HIDE);
  EXPECT_FALSE(page.HasMessageHook());
  EXPECT_FALSE(page.HasMouseHook());
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 0);
  page.DestroyWindow();
}

TEST(ShellDialogs, FilterTextInTheSystemForm) {
  const std::wstring f = ui::FileDialogFilter(L"Describe Files (*.xml)|*.xml|All Files (*.*)|*.*||");
  const std::wstring expect(L"Describe Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0", 50);
  EXPECT_EQ(f, expect);
  // Without the closing bars the same, and an empty filter is two zeros.
  EXPECT_EQ(ui::FileDialogFilter(L"Describe Files (*.xml)|*.xml|All Files (*.*)|*.*"), expect);
  EXPECT_EQ(ui::FileDialogFilter(nullptr), std::wstring(2, L'\0'));
}

TEST_F(FrameworkTest, PageColoursItsBackgroundAndStatics) {
  TestPage page;
  ASSERT_TRUE(page.Create(m_host));
  HDC dc = ::GetDC(page.m_hWnd);
  HBRUSH dlgBrush = (HBRUSH)::SendMessageW(page.m_hWnd, WM_CTLCOLORDLG, (WPARAM)dc, (LPARAM)page.m_hWnd);
  HBRUSH staticBrush = (HBRUSH)::SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, (WPARAM)dc,
                                              (LPARAM)page.GetDlgItem(IDC_P_EDIT1));
  EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(::GetBkColor(dc), ui::kPageBackground);
  ::ReleaseDC(page.m_hWnd, dc);
  ASSERT_NE(dlgBrush, nullptr);
  EXPECT_EQ(dlgBrush, staticBrush);
  LOGBRUSH lb{};
  ::GetObjectW(dlgBrush, sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, RGB(234, 241, 249));
  page.DestroyWindow();
}

COLORREF PixelOfButton(HWND parent, ui::ColorButton& button, UINT state) {
  RECT rc = button.GetClientRect();
  HDC screen = ::GetDC(nullptr);
  ui::MemoryDC mem(screen, rc.right, rc.bottom);
  ::ReleaseDC(nullptr, screen);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = button.GetDlgCtrlID();
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = button.m_hWnd;
  dis.hDC = mem;
  dis.rcItem = rc;
  LRESULT r = ::SendMessageW(parent, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
  EXPECT_EQ(r, TRUE);
  return ::GetPixel(mem, 2, rc.bottom / 2);
}

TEST_F(FrameworkTest, ColorButtonDrawsTheSchemeOfEachState) {
  FormDialog dlg;
  ASSERT_TRUE(dlg.Create(m_host));
  ui::ColorButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_T_BUTTON, dlg.m_hWnd));
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  SetButtonColors(button);
  EXPECT_EQ(PixelOfButton(dlg.m_hWnd, button, 0), RGB(203, 228, 255));
  // The cursor over it.
  ::SendMessageW(button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(button.IsHovering());
  EXPECT_EQ(PixelOfButton(dlg.m_hWnd, button, 0), RGB(189, 217, 248));
  ::SendMessageW(button.m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(button.IsHovering());
  COLORREF bk, fg;
  button.CurrentColors(bk, fg);
  EXPECT_EQ(bk, RGB(203, 228, 255));
  EXPECT_EQ(fg, RGB(0, 0, 0));
  // The dialog manager's default-button style does not undo the owner drawing.
  ::SendMessageW(button.m_hWnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  dlg.DestroyWindow();
}

TEST(ShellHelpers, StatusSenderSendsToTheLiveMainWindowOnly) {
  struct MainWindow : ui::Window {
    std::wstring last;
    int codes = 0;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) override {
      if (msg != WM_MAINWND_NOTIFY) return false;
      ++codes;
      if (wp == MAINWND_STATUS_TEXT) last = reinterpret_cast<const wchar_t*>(lp);
      r = 0;
      return true;
    }
  } main;
  const wchar_t* cls = ui::Window::RegisterClass(L"UiTestMain");
  ASSERT_TRUE(main.CreateEx(0, cls, L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  CStatusSender& sender = CStatusSender::GetInstance();
  EXPECT_EQ(&sender, &CStatusSender::GetInstance());
  sender.SetMainWindow(nullptr);
  sender.SendStatusText(L"无窗口");
  EXPECT_EQ(main.codes, 0);
  sender.SetMainWindow(main.m_hWnd);
  {
    std::wstring temporary = L"保存成功!";
    sender.SendStatusText(temporary);
  }
  EXPECT_EQ(main.codes, 1);
  EXPECT_EQ(main.last, L"保存成功!");
  main.DestroyWindow();
  sender.SendStatusText(L"窗口已关闭");  // must not reach a destroyed window
  sender.SetMainWindow(nullptr);
}

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH];
  ::GetTempPathW(MAX_PATH, buf);
  std::wstring dir = std::wstring(buf) + L"kestrel_ui_test_" + std::to_wstring(::GetCurrentProcessId());
  return dir;
}

std::string Hex(const unsigned char* d) {
  std::string s;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    snprintf(b, 3, "%02x", d[i]);
    s += b;
  }
  return s;
}

TEST(ShellHelpers, CreateDirectoryTreeAndIsDirectory) {
  std::wstring root = TempFolder();
  ASSERT_TRUE(CreateDirectoryTree(root + L"\\a\\b\\"));
  EXPECT_TRUE(IsDirectory(root + L"\\a"));
  EXPECT_TRUE(IsDirectory(root + L"\\a\\b"));
  EXPECT_TRUE(CreateDirectoryTree(root + L"\\a\\b"));  // exists already
  EXPECT_TRUE(CreateDirectoryTree(L"C:"));
  EXPECT_TRUE(CreateDirectoryTree(L"C:\\"));
  EXPECT_FALSE(CreateDirectoryTree(L"x"));
  EXPECT_FALSE(CreateDirectoryTree(L"\\"));
  EXPECT_FALSE(CreateDirectoryTree(L"nobackslash"));
  EXPECT_FALSE(CreateDirectoryTree(L"Q:\\no\\such\\drive"));  // the drive is only tested
  EXPECT_FALSE(IsDirectory(L"Q:\\no"));
  ::RemoveDirectoryW((root + L"\\a\\b").c_str());
  ::RemoveDirectoryW((root + L"\\a").c_str());
  ::RemoveDirectoryW(root.c_str());
}

TEST(ShellHelpers, FileMd5ThroughCryptdll) {
  std::wstring root = TempFolder();
  ASSERT_TRUE(CreateDirectoryTree(root));
  struct Case {
    std::string content;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(), "babbd9d63dca99cb8d4cc054ba70829d"},  // 2,500 bytes over three blocks
  };
  for (int i = 0; i < 2500; ++i) cases[2].content += static_cast<char>(i % 251);
  CFileMd5 md5;
  for (const auto& c : cases) {
    std::wstring path = root + L"\\f.bin";
    std::ofstream(path.c_str(), std::ios::binary).write(c.content.data(), c.content.size());
    unsigned char digest[16] = {};
    ASSERT_TRUE(md5.GetFileDigest(path, digest));
    EXPECT_EQ(Hex(digest), c.md5);
    ::DeleteFileW(path.c_str());
  }
  unsigned char digest[16];
  EXPECT_FALSE(md5.GetFileDigest(root + L"\\missing.bin", digest));
  EXPECT_FALSE(md5.GetFileDigest(root + L"\\missing.bin", nullptr));
  EXPECT_TRUE(md5.FreeCryptLibrary());
  EXPECT_FALSE(md5.FreeCryptLibrary());
  ::RemoveDirectoryW(root.c_str());
}

TEST(ShellHelpers, SkinCacheKeepsOneBitmapPerNameEvenWhenLoadingFailed) {
  std::wstring root = TempFolder() + L"_skins\\";
  ASSERT_TRUE(CreateDirectoryTree(root));
  {
    Gdiplus::Bitmap made(4, 3, PixelFormat24bppRGB);
    CLSID bmpEncoder{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    ASSERT_EQ(made.Save((root + L"DialogBkg.bmp").c_str(), &bmpEncoder, nullptr), Gdiplus::Ok);
  }
  CSkinCache& cache = CSkinCache::GetInstance();
  cache.SetFolder(root);
  Gdiplus::Bitmap* bk = cache.GetImage(L"DialogBkg.bmp");
  ASSERT_NE(bk, nullptr);
  EXPECT_EQ(bk->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(bk->GetWidth(), 4u);
  EXPECT_EQ(cache.GetImage(L"DialogBkg.bmp"), bk);
  Gdiplus::Bitmap* missing = cache.GetImage(L"dlg_close_btn.png");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(cache.GetImage(L"dlg_close_btn.png"), missing);
  ::DeleteFileW((root + L"DialogBkg.bmp").c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ui::OleInit ole;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
  ::InitCommonControlsEx(&icc);
  return RUN_ALL_TESTS();
}
