// The live page against the simulated camera: video after a host's
// hand-over and after the control's own login, pushed results in the list,
// the labels and the archive, a stop while results stream, every command's
// request and status text, a result queued when the connection is given up
// (listed and filed on every way), the loop and fill-light controls refused while
// their latest read failed, the stream switch (accepted and refused), and
// the address change dialog. Prints the result-to-screen latency and the longest
// time the page's thread did not answer.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "KestrelOcxApi.h"
#include "LoadDevice.h"
#include "Messages.h"
#include "QelOrvanDlg.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "config/ConfigPage.h"
#include "live/DlgLive.h"
#include "live/ModifyAddr.h"
#include "res/resource.h"
#include "shell_test_support.h"
#include "win32ui/Common.h"

#include "camera_records.h"
#include "live_page_fixture.h"
#include "message_boxes.h"

namespace {

// How long the library waits for the answer of an ordinary request.
constexpr DWORD kRequestTimeoutMs = 5000;

TEST_F(LivePageTest, HandOverShowsVideoAndNineResultsFillTheListLabelsAndArchive) {
  StartHostSession();
  EXPECT_EQ(Live().StartRealPlayResult(), 1);
  ASSERT_TRUE(PumpUntil([&] { return JxLPRClient_GetRealFR(Live().Handle()) > 0; }));
  ASSERT_TRUE(PumpUntil([&] { return HasContent(Live().Viewer().m_hWnd); })) << "video in the video window";
  // The reload put the camera's settings into the controls.
  EXPECT_EQ(Live().IsDlgButtonChecked(IDC_LIVE_LED_AUTO), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(Live().IsDlgButtonChecked(IDC_LIVE_FAN_ON), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(::IsWindowEnabled(Live().GetDlgItem(IDC_LIVE_TRIGGER)));
  // "设备IP:" shows the camera's address.
  DWORD shown = 0;
  EXPECT_TRUE(PumpUntil([&] {
    return ::SendDlgItemMessageW(Live().m_hWnd, IDC_LIVE_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown)) ==
               4 &&
           shown == MAKEIPADDRESS(127, 0, 91, 3);
  })) << std::hex << shown;

  struct Push {
    std::string args;
    const wchar_t* plate;
    const wchar_t* color;
    const wchar_t* width;
    const wchar_t* type;
  };
  const std::string plate1 = uitest::SimcamControl::HexText(L"京A12345");
  const Push pushes[] = {
      {"type=1 plate=" + plate1 + " color=1 box=100,200,300,260", L"京A12345", L"蓝色", L"200", L"虚拟线圈"},
      {"type=2 nopicture", L"_未知_", L"未知", L"0", L"外部IO_0触发"},
      {"type=3 plate=" + uitest::SimcamControl::HexText(L"沪B7") + " color=2 box=1000,200,0,260", L"沪B7", L"黄色",
       L"920", L"外部IO_0触发"},
      {"type=1 fake=1 plate=" + uitest::SimcamControl::HexText(L"浙E5") + " color=4 box=10,20,110,40",
       L"假：浙E5", L"黑色", L"100", L"虚拟线圈"},
      {"type=5 valid=0 plate=X1 color=5 box=0,0,50,10", L"_未知_", L"绿色", L"50", L"外部IO_1触发"},
      {"type=7 plate=" + uitest::SimcamControl::HexText(L"..\\..\\evil") + " color=1 box=0,0,10,10", L"..\\..\\evil",
       L"蓝色", L"10", L"手动触发"},
      {"type=12 plate=Q color=9 box=0,0,10,10", L"_未知_", L"未知", L"0", L"未知"},
      {"type=1 plate=" + uitest::SimcamControl::HexText(L"粤C1") + " color=5 box=300,300,420,330 size=640x360",
       L"粤C1", L"绿色", L"120", L"虚拟线圈"},
      {"type=1 plate=" + uitest::SimcamControl::HexText(L"苏D9") + " color=3 box=40,40,200,80 size=800x600",
       L"苏D9", L"白色", L"160", L"虚拟线圈"},
  };
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(testing::Message() << "result " << i);
    ASSERT_EQ(PushPlate("ext=1 " + pushes[i].args).compare(0, 4, "OK 1"), 0);
    ASSERT_TRUE(WaitRows(std::min<int>(static_cast<int>(i) + 1, 8)));
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 4) == pushes[i].type && Cell(0, 1) == pushes[i].plate; }));
  }
  // Eight rows, newest on top: pushes 8..1.
  ASSERT_EQ(Live().ResultList().GetItemCount(), 8);
  for (int row = 0; row < 8; ++row) {
    const Push& p = pushes[8 - row];
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(Cell(row, 0), L"2024-05-06 07:08:09");
    EXPECT_EQ(Cell(row, 1), p.plate);
    EXPECT_EQ(Cell(row, 2), p.color);
    EXPECT_EQ(Cell(row, 3), p.width);
    EXPECT_EQ(Cell(row, 4), p.type);
    ASSERT_NE(Live().RowRecord(row), nullptr);
  }
  EXPECT_EQ(Live().GetDlgItemText(IDC_LIVE_PLATE_TEXT), L"      苏D9");
  EXPECT_EQ(Live().RowRecord(0)->sceneImage.width, 800);
  EXPECT_EQ(Live().SceneView().Copy().width, 800);
  EXPECT_FALSE(Live().ShowsDefaults());

  // Clicking the row of the result without a plate empties the label.
  ListView_SetItemState(Live().ResultList().m_hWnd, 7, LVIS_SELECTED, LVIS_SELECTED);
  NMHDR nm{Live().ResultList().m_hWnd, IDC_LIVE_RESULTS, static_cast<UINT>(NM_CLICK)};
  Live().SendMessage(WM_NOTIFY, IDC_LIVE_RESULTS, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(Live().GetDlgItemText(IDC_LIVE_PLATE_TEXT), L"");
  ListView_SetItemState(Live().ResultList().m_hWnd, 7, 0, LVIS_SELECTED);
  ListView_SetItemState(Live().ResultList().m_hWnd, 0, LVIS_SELECTED, LVIS_SELECTED);
  Live().SendMessage(WM_NOTIFY, IDC_LIVE_RESULTS, reinterpret_cast<LPARAM>(&nm));
  EXPECT_NE(Live().GetDlgItemText(IDC_LIVE_PLATE_TEXT).find(L"苏D9"), std::wstring::npos);

  // The archive: one file per result with a picture, in the folder of its
  // type; the hostile plate text stays inside its folder.
  const std::wstring day = m_folder.path() + L"pictures\\" + kAddressW + L"\\20240506\\";
  const wchar_t* files[] = {
      L"虚拟线圈\\20240506_070809_京A12345.jpg", L"外部IO_0触发\\20240506_070809_沪B7.jpg",
      L"_伪牌触发_\\20240506_070809_浙E5_假.jpg", L"外部IO_1触发\\20240506_070809_X1.jpg",
      L"手动触发\\20240506_070809_evil.jpg",     L"未知\\20240506_070809_Q.jpg",
      L"虚拟线圈\\20240506_070809_粤C1.jpg",     L"虚拟线圈\\20240506_070809_苏D9.jpg",
  };
  for (const wchar_t* f : files) {
    const std::wstring path = day + f;
    WIN32_FILE_ATTRIBUTE_DATA attrs{};
    EXPECT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attrs)) << AnsiByteLength(path);
    EXPECT_GT(attrs.nFileSizeLow, 1000u);
  }
  EXPECT_EQ(::GetFileAttributesW((m_folder.path() + L"pictures\\" + kAddressW + L"\\evil.jpg").c_str()),
            INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(HasContent(Live().SceneView().m_hWnd));
  Screenshot(Main().m_hWnd, L"live_page_results.png");
  Screenshot(Live().m_hWnd, L"live_page.png");
  EXPECT_TRUE(HasContent(Live().m_hWnd, 64));
}

// The status texts the main window is sent, in order.
LRESULT CALLBACK RecordStatusTexts(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR texts) {
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_STATUS_TEXT && lp)
    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(reinterpret_cast<const wchar_t*>(lp));
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

// A picture folder that cannot be made (a file stands in its way): the
// connection reports it in one box, every result still reaches the list,
// and the failure goes once to the status line, never into a box per
// result. Once the way is free the pictures are saved again.
TEST_F(LivePageTest, APictureFolderThatCannotBeMadeIsReportedOnceAndResultsGoOn) {
  const std::wstring blocker = m_folder.path() + L"blocked";
  HANDLE file = ::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeySavePath, blocker + L"\\pictures"));
  const std::wstring failure = L"目录创建失败：" + blocker + L"   " + std::to_wstring(ERROR_ALREADY_EXISTS);
  uitest::Boxes boxes;
  StartHostSession();
  EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{failure}) << "the connection reports the root once";

  std::vector<std::wstring> status;
  ::SetWindowSubclass(Main().m_hWnd, RecordStatusTexts, 7, reinterpret_cast<DWORD_PTR>(&status));
  const wchar_t* plates[] = {L"京A1", L"京A2", L"京A3", L"京A4", L"京A5"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "result " << i);
    ASSERT_EQ(PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(plates[i]) + " color=1 box=10,10,90,30")
                  .compare(0, 4, "OK 1"),
              0);
    ASSERT_TRUE(WaitRows(i + 1));
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 1) == plates[i]; }));
  }
  EXPECT_EQ(boxes.Texts(L"提示").size(), 1u) << "no box for a result";
  EXPECT_EQ(status, std::vector<std::wstring>{failure}) << "the failure is told once";
  EXPECT_EQ(StatusText(), failure);

  // The way is free again: the next result's picture is saved.
  ASSERT_TRUE(::DeleteFileW(blocker.c_str()));
  ASSERT_EQ(PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(L"京A6") + " color=1 box=10,10,90,30")
                .compare(0, 4, "OK 1"),
            0);
  ASSERT_TRUE(PumpUntil([&] { return Cell(0, 1) == L"京A6"; }));
  const std::wstring saved = blocker + L"\\pictures\\" + kAddressW + L"\\20240506\\虚拟线圈\\20240506_070809_京A6.jpg";
  EXPECT_NE(::GetFileAttributesW(saved.c_str()), INVALID_FILE_ATTRIBUTES);
  ::RemoveWindowSubclass(Main().m_hWnd, RecordStatusTexts, 7);
  EXPECT_EQ(boxes.Texts(L"提示").size(), 1u);
  EXPECT_FALSE(boxes.stuck);
}

TEST_F(LivePageTest, AStopWhileResultsStreamDoesNotHang) {
  StartHostSession();
  std::atomic<bool> stop{false};
  std::atomic<int> pushed{0};
  std::thread streamer([&] {
    uitest::SimcamControl control;
    std::string error;
    if (!control.Open(uitest::g_simcamState, error)) return;
    while (!stop.load()) {
      if (control.Send(std::string(kAddress) + " PUSHPLATE ext=1 type=1 plate=S1 size=640x360").compare(0, 4, "OK 1") == 0)
        ++pushed;
      else
        ::Sleep(5);
    }
  });
  // Rows shown and the camera still pushing (its answer can come after the row).
  ASSERT_TRUE(PumpUntil([&] { return Live().ResultList().GetItemCount() >= 2 && pushed.load() > 2; }));
  // Stop from the user-interface thread while results keep coming: the
  // connection ends and the page answers messages again.
  const auto start = std::chrono::steady_clock::now();
  Live().SendMessage(WM_LIVE_COMMAND, LIVE_CLOSE, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  streamer.join();
  const long tookMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  printf("[ FIGURE ] stop while results stream: %ld ms\n", tookMs);
  // A stop that hangs never returns; one that sits out a wait (a request's
  // time-out) takes at least that long.
  EXPECT_LT(tookMs, static_cast<long>(kRequestTimeoutMs));
  EXPECT_GT(pushed.load(), 2);
  EXPECT_EQ(Live().Handle(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !Main().IsConnected(); }));
  EXPECT_EQ(Main().Handle(), 0);
  EXPECT_FALSE(::IsWindowEnabled(Live().GetDlgItem(IDC_LIVE_TRIGGER)));
  // Nothing is left queued: what the connection delivered before its stop
  // was taken at the stop, and it delivers nothing after it.
  EXPECT_TRUE(PumpUntil([&] {
    MSG queued;
    return !::PeekMessageW(&queued, Live().m_hWnd, WM_LIVE_RESULT, WM_LIVE_RESULT, PM_NOREMOVE);
  }));
  EXPECT_LE(Live().ResultList().GetItemCount(), 8);
}

// A result carries the connection that posted it: one of another
// connection (the camera before, still on its way when the page got the
// next one) is neither listed nor filed under this camera's folder.
TEST_F(LivePageTest, AResultOfAnotherConnectionIsDropped) {
  ASSERT_NO_FATAL_FAILURE(StartHostSession());
  // A result dated a day of its own: its folder tells whether it was filed.
  auto result = [](const char* plate, int day) {
    LPR_PLATE_RESULT r{};
    r.resultType = 1;
    std::strncpy(r.plate, plate, sizeof r.plate - 1);
    r.plateColor = 1;
    r.plateValid = 1;
    r.year = 2031;
    r.month = 1;
    r.day = day;
    return r;
  };
  std::vector<unsigned char> pixels(4 * 4 * 3, 0x80), jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  LPR_IMAGE scene{4, 4, 12, 1, static_cast<int32_t>(jpeg.size()), jpeg.data(), pixels.data()};
  const LPR_PLATE_RESULT other = result("OTHER1", 2), own = result("OWN1", 3);
  CDlgLive::PlateInfoCallBack(m_handle + 1, &Live(), &other, &scene, nullptr, nullptr);
  CDlgLive::PlateInfoCallBack(m_handle, &Live(), &own, &scene, nullptr, nullptr);
  // The results are taken in the order they came: once the page's own is
  // listed, the other was taken before it.
  ASSERT_TRUE(WaitRows(1));
  ASSERT_TRUE(PumpUntil([&] { return Cell(0, 1) == L"OWN1"; }));
  EXPECT_EQ(Live().ResultList().GetItemCount(), 1);
  const std::wstring folder = m_folder.path() + L"pictures\\" + kAddressW + L"\\";
  EXPECT_NE(::GetFileAttributesW((folder + L"20310103").c_str()), INVALID_FILE_ATTRIBUTES) << "the own result filed";
  EXPECT_EQ(::GetFileAttributesW((folder + L"20310102").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the other connection's result filed under this camera";
}

// Every way the page's connection is given up (by the page or by the main
// window) while a result this camera pushed waits in the page's queue: the
// connection delivered it before it was stopped, so it is listed and its
// picture filed under the camera that sent it.
enum class GiveUp {
  StreamSwitch,
  Close,
  StreamEnded,
  Logout,
  ReloginAfterAddressChange,
  CameraRestart,
  AnotherCamera,
  CloseClientMethod,
};
struct GiveUpCase {
  const char* name;
  GiveUp path;
};
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class LiveGiveUpTest : public LivePageTest, public testing::WithParamInterface<GiveUpCase> {
 protected:
  void TearDown() override {
    LivePageTest::TearDown();
    if (m_otherOpen) {
      EXPECT_TRUE(m_other.WaitSessions(0));
    }
  }
  uitest::TestCamera m_other;  // the camera chosen after this one
  bool m_otherOpen = false;
};

TEST_P(LiveGiveUpTest, AResultQueuedBeforeTheConnectionIsGivenUpIsListedAndFiled) {
  const GiveUp path = GetParam().path;
  constexpr const char* kOtherAddress = "127.0.91.4";
  constexpr const wchar_t* kOtherAddressW = L"127.0.91.4";
  if (path == GiveUp::StreamSwitch) {
    // An account the switch logs in with.
    ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamUser, L"admin"));
    ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamPassword, L"123456"));
  }
  if (path == GiveUp::AnotherCamera) {
    std::string error;
    m_otherOpen = m_other.Open(kOtherAddress, error);
    ASSERT_TRUE(m_otherOpen) << error;
    ASSERT_TRUE(m_other.Reset());
  }
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyLastIP, kAddressW));
  ASSERT_NO_FATAL_FAILURE(StartHostSession());
  const int held = Live().Handle();
  ASSERT_GT(held, 0);

  const std::wstring plate = L"鲁B7001";
  ASSERT_EQ(PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(plate) + " color=1 box=10,10,90,30")
                .compare(0, 4, "OK 1"),
            0);
  ASSERT_TRUE(WaitResultQueued()) << "the result reached the page";

  switch (path) {
    case GiveUp::StreamSwitch:
      Live().SwitchResolution();
      ASSERT_GT(Live().Handle(), 0);
      EXPECT_NE(Live().Handle(), held) << "the stream was switched";
      break;
    case GiveUp::Close:
      Live().SendMessage(WM_LIVE_COMMAND, LIVE_CLOSE, 0);
      break;
    case GiveUp::StreamEnded:
      Live().SendMessage(WM_LIVE_DEVICE_MESSAGE, 4, held);
      break;
    case GiveUp::Logout:
      uitest::Click(Main().m_hWnd, IDC_BTN_LOGOUT);
      break;
    case GiveUp::ReloginAfterAddressChange:
      Main().SendMessage(WM_MAINWND_NOTIFY, MAINWND_RELOGIN, 0);
      break;
    case GiveUp::CameraRestart:
      Main().SendMessage(WM_MAINWND_NOTIFY, MAINWND_DEVICE_RESTART, 0);
      break;
    case GiveUp::AnotherCamera: {
      LPR_DEVICE_NET_INFO* request = NewConnectRequest();
      strcpy(request->ip, kOtherAddress);
      Main().SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, reinterpret_cast<LPARAM>(request));
      ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected() && g_strDeviceIP == kOtherAddressW; }));
      break;
    }
    case GiveUp::CloseClientMethod:
      EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
      break;
  }
  if (path != GiveUp::StreamSwitch && path != GiveUp::AnotherCamera) {
    EXPECT_TRUE(m_camera.WaitSessions(0)) << "the connection was stopped";
  }

  // The closed control has no list any more; its picture tells.
  if (path != GiveUp::CloseClientMethod) {
    ASSERT_TRUE(WaitResultsTaken());
    const int rows = Live().ResultList().GetItemCount();
    EXPECT_EQ(rows, 1) << "the result is listed";
    if (rows == 1) {
      EXPECT_EQ(Cell(0, 1), plate);
      EXPECT_EQ(Cell(0, 4), L"虚拟线圈");
      ASSERT_NE(Live().RowRecord(0), nullptr);
      EXPECT_GT(Live().RowRecord(0)->sceneImage.width, 0);
    }
    if (path == GiveUp::Close) {
      // The close ends with the disconnected pictures, over the result's.
      const uitest::Capture shown = uitest::CaptureScreenOf(Live().PlateView().m_hWnd);
      ASSERT_GT(shown.width, 0);
      EXPECT_FALSE(uitest::NearColor(shown.At(shown.width / 2, shown.height / 2), RGB(255, 0, 0)))
          << "the plate picture of the result is shown after the close";
      EXPECT_EQ(Live().GetDlgItemText(IDC_LIVE_PLATE_TEXT), L"");
    }
    Screenshot(Live().m_hWnd, (L"live_page_given_up_" + AnsiToWideString(GetParam().name) + L".png").c_str());
  }
  const std::wstring pictures = m_folder.path() + L"pictures\\";
  const std::wstring file =
      pictures + kAddressW + L"\\20240506\\虚拟线圈\\20240506_070809_" + plate + L".jpg";
  WIN32_FILE_ATTRIBUTE_DATA attrs{};
  EXPECT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attrs)) << "the picture is filed";
  EXPECT_GT(attrs.nFileSizeLow, 1000u);
  EXPECT_EQ(::GetFileAttributesW((pictures + kOtherAddressW).c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing filed under the camera chosen after it";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LiveGiveUpTest,
    testing::Values(GiveUpCase{"stream_switch", GiveUp::StreamSwitch}, GiveUpCase{"close", GiveUp::Close},
                    GiveUpCase{"stream_ended", GiveUp::StreamEnded}, GiveUpCase{"logout", GiveUp::Logout},
                    GiveUpCase{"relogin_after_address_change", GiveUp::ReloginAfterAddressChange},
                    GiveUpCase{"camera_restart", GiveUp::CameraRestart},
                    GiveUpCase{"another_camera", GiveUp::AnotherCamera},
                    GiveUpCase{"close_client_method", GiveUp::CloseClientMethod}),
    [](const testing::TestParamInfo<GiveUpCase>& info) { return std::string(info.param.name); });

TEST_F(LivePageTest, CommandsSendTheirRequestsAndReportTheirOutcome) {
  StartHostSession();
  struct Case {
    const char* name;
    int id;
    const char* fault;  // a command-port fault for the request, or null
    unsigned command;
    std::string body;
    const wchar_t* status;
  };
  LPR_LED_LIGHT_CONTROL on{1, 3, 7}, off{2, 3, 7};
  const Case cases[] = {
      {"fill light always on", IDC_LIVE_LED_ON, nullptr, 0x6001, Hex(&on, 12), L"设置LED为常亮模式,成功!"},
      {"fill light off, refused", IDC_LIVE_LED_OFF, "0x6001 close-at-once", 0x6001, Hex(&off, 12),
       L"设置LED为常灭模式,失败!"},
      {"fan off", IDC_LIVE_FAN_OFF, nullptr, 0x6003, HexLe32(2), L"关闭风扇成功!"},
      {"fan on", IDC_LIVE_FAN_ON, nullptr, 0x6003, HexLe32(1), L"打开风扇成功!"},
      {"fan off, refused", IDC_LIVE_FAN_OFF, "0x6003 close-at-once", 0x6003, HexLe32(2), L"关闭风扇失败，请重试！"},
      {"distance 6-8 m", IDC_LIVE_DISTANCE_FAR, nullptr, 0x500D, HexLe32(3), L"位置信息设置成功!"},
      {"distance 2-6 m", IDC_LIVE_DISTANCE_NEAR, nullptr, 0x500D, HexLe32(2), L"位置信息设置成功!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_camera.Cmd("REQUESTS CLEAR");
    m_camera.Cmd("FAULT CLEAR");
    if (c.fault) {
      ASSERT_EQ(m_camera.Cmd(std::string("FAULT command ") + c.fault), "OK");
    }
    ModalCloser closer(L"警告");
    ::SendMessageW(Live().GetDlgItem(c.id), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return StatusText() == c.status; }));
    const auto requests = CommandRequests(m_camera);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().command, c.command);
    EXPECT_EQ(requests.back().body, c.body);
    EXPECT_EQ(StatusText(), c.status);
  }
  m_camera.Cmd("FAULT CLEAR");

  // Fleet mode follows the check box; nothing is reported.
  m_camera.Cmd("REQUESTS CLEAR");
  ::SendMessageW(Live().GetDlgItem(IDC_LIVE_FLEET), BM_CLICK, 0, 0);
  auto requests = CommandRequests(m_camera);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 0x6006u);
  EXPECT_EQ(requests[0].body, HexLe32(1));

  // Description: 15 characters are sent (GBK, 128 bytes), 16 refused.
  m_camera.Cmd("REQUESTS CLEAR");
  const std::wstring text = L"东门入口车道一号摄像机ABCD";
  ASSERT_EQ(text.size(), 15u);
  Live().SetDlgItemText(IDC_LIVE_DESCRIPTION, text);
  {
    ModalCloser closer(L"提示");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_DESCRIPTION);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, L"描述信息保存成功!");
  }
  requests = CommandRequests(m_camera);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 0x0F001002u);
  char expected[128] = {};
  WideToAnsi(expected, sizeof(expected), text);
  EXPECT_EQ(requests[0].body, Hex(expected, 128));
  EXPECT_EQ(StatusText(), L"描述信息保存成功!");
  m_camera.Cmd("REQUESTS CLEAR");
  Live().SetDlgItemText(IDC_LIVE_DESCRIPTION, text + L"X");
  {
    ModalCloser closer(L"提示");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_DESCRIPTION);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, L"输入内容不能超过15个字！");
  }
  EXPECT_TRUE(CommandRequests(m_camera).empty());
  // A character the camera's code page lacks: refused, not sent empty nor
  // with a stand-in or a look-alike.
  for (const wchar_t* lacking : {L"东门³", L"入口🚗"}) {
    Live().SetDlgItemText(IDC_LIVE_DESCRIPTION, lacking);
    ModalCloser closer(L"提示");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_DESCRIPTION);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, kTextWithoutAnsiForm);
    EXPECT_TRUE(CommandRequests(m_camera).empty());
  }

  // Brightness: sent when the released slider shows another level.
  m_camera.Cmd("REQUESTS CLEAR");
  ::SendDlgItemMessageW(Live().m_hWnd, IDC_LIVE_BRIGHTNESS, TBM_SETPOS, TRUE, 5);
  NMHDR nm{Live().GetDlgItem(IDC_LIVE_BRIGHTNESS), IDC_LIVE_BRIGHTNESS, static_cast<UINT>(NM_RELEASEDCAPTURE)};
  Live().SendMessage(WM_NOTIFY, IDC_LIVE_BRIGHTNESS, reinterpret_cast<LPARAM>(&nm));
  Live().SendMessage(WM_NOTIFY, IDC_LIVE_BRIGHTNESS, reinterpret_cast<LPARAM>(&nm));  // same level: nothing
  requests = CommandRequests(m_camera);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 0x6001u);
  LPR_LED_LIGHT_CONTROL bright{2, 5, 7};  // the mode of the last radio clicked
  EXPECT_EQ(requests[0].body, Hex(&bright, 12));

  // Manual recognition: the forced trigger, then the camera's pushed result.
  m_camera.Cmd("REQUESTS CLEAR");
  uitest::Click(Live().m_hWnd, IDC_LIVE_TRIGGER);
  EXPECT_FALSE(::IsWindowEnabled(Live().GetDlgItem(IDC_LIVE_TRIGGER)));
  requests = CommandRequests(m_camera);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].command, 0x700Au);
  EXPECT_EQ(requests[0].body, "");
  ASSERT_TRUE(WaitRows(1));
  EXPECT_EQ(Cell(0, 1), L"京A12345");
  EXPECT_EQ(Cell(0, 4), L"手动触发");
  EXPECT_EQ(StatusText(), L"手动触发成功！");
  EXPECT_TRUE(::IsWindowEnabled(Live().GetDlgItem(IDC_LIVE_TRIGGER)));
  // A refused trigger reports it.
  m_camera.Cmd("FAULT command 0x700A close-at-once count=1");
  uitest::Click(Live().m_hWnd, IDC_LIVE_TRIGGER);
  EXPECT_EQ(StatusText(), L"触发失败!");

  // Manual snapshot from the decoded video: the boot time is read, the
  // picture lands under 手动抓图.
  ASSERT_TRUE(PumpUntil([&] { return JxLPRClient_GetRealFR(Live().Handle()) > 0; }));
  m_camera.Cmd("REQUESTS CLEAR");
  // The folder is named by the day of the click: the day before it or the
  // day after it, when a run crosses midnight.
  auto snapshotFolder = [&] {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return m_folder.path() + L"pictures\\" + kAddressW + L"\\" +
           ui::Format(L"%04d%02d%02d", st.wYear, st.wMonth, st.wDay) + L"\\手动抓图\\*.jpg";
  };
  const std::wstring folderBefore = snapshotFolder();
  uitest::Click(Live().m_hWnd, IDC_LIVE_SNAPSHOT);
  const std::wstring folderAfter = snapshotFolder();
  requests = CommandRequests(m_camera);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].command, 0x0F001300u);
  EXPECT_EQ(StatusText(), L"手动抓图成功");
  // The picture is written from the next decoded frame.
  auto snapshotIn = [](const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW(folder.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return found.nFileSizeLow > 1000u;
  };
  ASSERT_TRUE(PumpUntil([&] { return snapshotIn(folderBefore) || snapshotIn(folderAfter); })) << "no snapshot file";
}

// The loop buttons, the fill-light choices and the brightness slider write
// back records the page read: while the latest read of the loop or of the
// fill light failed they send nothing and say why; a good read turns them
// on, a failed one after it off again.
TEST_F(LivePageTest, LoopAndFillLightWriteNothingTheirLatestReadDidNotBring) {
  // The loop as the recognition page set it; the fill light always on at 6.
  LPR_TRIGGER_LOOP loop{};
  loop.triggerMode = 4;
  loop.corner[1] = {900, 200};
  loop.corner[2] = {900, 800};
  loop.corner[3] = {100, 800};
  loop.corner[0] = {100, 200};
  loop.direction = 1;
  loop.interval = 30;
  ASSERT_EQ(m_camera.Cmd("RECORD 0x7002 " + Hex(&loop, sizeof loop)), "OK");
  const LPR_LED_LIGHT_CONTROL led{1, 6, 7};
  ASSERT_EQ(m_camera.Cmd("RECORD 0x6000 " + Hex(&led, sizeof led)), "OK");
  const std::string loopRecord = "OK " + Hex(&loop, sizeof loop);
  const std::string ledRecord = "OK " + Hex(&led, sizeof led);
  auto sent = [&](unsigned command) {
    int n = 0;
    for (const RecordedRequest& r : CommandRequests(m_camera)) n += r.command == command;
    return n;
  };
  auto releaseSlider = [&](int level) {
    ::SendDlgItemMessageW(Live().m_hWnd, IDC_LIVE_BRIGHTNESS, TBM_SETPOS, TRUE, level);
    NMHDR nm{Live().GetDlgItem(IDC_LIVE_BRIGHTNESS), IDC_LIVE_BRIGHTNESS, static_cast<UINT>(NM_RELEASEDCAPTURE)};
    Live().SendMessage(WM_NOTIFY, IDC_LIVE_BRIGHTNESS, reinterpret_cast<LPARAM>(&nm));
  };
  struct Control {
    const char* name;
    std::function<void()> use;
    unsigned set;
  };
  const Control loopControls[] = {
      {"保存线圈", [&] { uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP); }, 0x7003},
      {"默认线圈", [&] { uitest::Click(Live().m_hWnd, IDC_LIVE_DEFAULT_LOOP); }, 0x7003},
  };
  const Control ledControls[] = {
      {"智能", [&] { uitest::Click(Live().m_hWnd, IDC_LIVE_LED_AUTO); }, 0x6001},
      {"常亮", [&] { uitest::Click(Live().m_hWnd, IDC_LIVE_LED_ON); }, 0x6001},
      {"常灭", [&] { uitest::Click(Live().m_hWnd, IDC_LIVE_LED_OFF); }, 0x6001},
      {"brightness", [&] { releaseSlider(3); }, 0x6001},
  };
  // Each control of `controls` is refused: nothing sent, the camera's
  // record `get` unchanged, the reason on the status line.
  auto expectRefused = [&](const Control* controls, size_t n, unsigned get, const std::string& record) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(controls[i].name);
      m_camera.Cmd("REQUESTS CLEAR");
      Main().SetDlgItemText(IDC_BTN_STATUS_LINE, L"");
      controls[i].use();
      EXPECT_EQ(sent(controls[i].set), 0);
      EXPECT_EQ(m_camera.Cmd("READ " + uitest::RecordCode(get)), record);
      EXPECT_EQ(StatusText(), kUnreadSaveRefused);
    }
  };
  auto reload = [&] {
    m_camera.Cmd("REQUESTS CLEAR");
    ::SendMessageW(Live().m_hWnd, WM_LIVE_COMMAND, LIVE_SHOW, 0);
    ASSERT_GT(sent(0x6000), 0) << "the page reads the fill light";
  };

  // The first reads fail: the loop on its own, then the fill light on its own.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7002 wrong-command"), "OK");
  StartHostSession();
  ASSERT_NO_FATAL_FAILURE();
  expectRefused(loopControls, std::size(loopControls), 0x7002, loopRecord);
  m_camera.Cmd("FAULT CLEAR");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x6000 wrong-command"), "OK");
  ASSERT_NO_FATAL_FAILURE(reload());
  expectRefused(ledControls, std::size(ledControls), 0x6000, ledRecord);
  for (int id : {IDC_LIVE_LED_AUTO, IDC_LIVE_LED_ON, IDC_LIVE_LED_OFF})
    EXPECT_EQ(Live().IsDlgButtonChecked(id), static_cast<UINT>(BST_UNCHECKED)) << "no fill-light mode is shown";

  // A good read of both: every control writes, the loop with the trigger
  // mode, direction and interval read.
  m_camera.Cmd("FAULT CLEAR");
  ASSERT_NO_FATAL_FAILURE(reload());
  m_camera.Cmd("REQUESTS CLEAR");
  uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
  EXPECT_EQ(StatusText(), L"设置触发规则成功!");
  const std::string written = m_camera.Cmd("READ 0x7002");
  ASSERT_EQ(written.size(), 3 + 2 * sizeof loop) << written;
  LPR_TRIGGER_LOOP saved{};
  for (size_t i = 0; i < sizeof saved; ++i)
    reinterpret_cast<uint8_t*>(&saved)[i] = static_cast<uint8_t>(std::stoul(written.substr(3 + 2 * i, 2), nullptr, 16));
  EXPECT_EQ(saved.triggerMode, 4);
  EXPECT_EQ(saved.direction, 1);
  EXPECT_EQ(saved.interval, 30);
  uitest::Click(Live().m_hWnd, IDC_LIVE_LED_OFF);
  EXPECT_EQ(StatusText(), L"设置LED为常灭模式,成功!");
  const LPR_LED_LIGHT_CONTROL off{2, 6, 7};
  EXPECT_EQ(m_camera.Cmd("READ 0x6000"), "OK " + Hex(&off, sizeof off));
  m_camera.Cmd("REQUESTS CLEAR");
  releaseSlider(4);
  EXPECT_EQ(sent(0x6001), 1);

  // The recognition page changes the loop, then the live page's read of
  // the loop and of the fill light fails: the earlier read is not written.
  loop.triggerMode = 2;
  loop.interval = 45;
  ASSERT_EQ(m_camera.Cmd("RECORD 0x7002 " + Hex(&loop, sizeof loop)), "OK");
  const std::string ledNow = m_camera.Cmd("READ 0x6000");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7002 wrong-command"), "OK");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x6000 wrong-command"), "OK");
  ASSERT_NO_FATAL_FAILURE(reload());
  expectRefused(loopControls, std::size(loopControls), 0x7002, "OK " + Hex(&loop, sizeof loop));
  expectRefused(ledControls, std::size(ledControls), 0x6000, ledNow);
  m_camera.Cmd("FAULT CLEAR");
}

TEST_F(LivePageTest, LensRequestsNeverStackUpOnAnUnreachableCamera) {
  StartHostSession();
  // Cameras with a fixed lens have the lens buttons disabled; the page
  // still runs a held button's timer. The camera holds every lens request.
  m_camera.Cmd("FAULT command 0x6102 no-answer");
  Live().EnableItem(IDC_LIVE_FOCUS_NEAR, true);
  HWND button = Live().GetDlgItem(IDC_LIVE_FOCUS_NEAR);
  RECT rc;
  ::GetClientRect(button, &rc);
  MessageCounter ticks(Live().m_hWnd, WM_TIMER, kLiveTimerLensFirst);  // the held button's timer
  MSG down{button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.right / 2, rc.bottom / 2), 0, {}};
  Live().PreTranslateMessage(&down);
  // Held until the first request ran into its time-out and the button's
  // timer came 40 times more.
  ASSERT_TRUE(PumpUntil([&] { return Live().LongestLensRequest() > 0; }));
  const int afterFirst = ticks.count();
  ASSERT_TRUE(PumpUntil([&] { return ticks.count() >= afterFirst + 40; }));
  MSG up{button, WM_LBUTTONUP, 0, MAKELPARAM(rc.right / 2, rc.bottom / 2), 0, {}};
  Live().PreTranslateMessage(&up);
  const auto requests = CommandRequests(m_camera);
  ASSERT_GE(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 0x6102u);
  EXPECT_EQ(requests[0].body, HexLe32(0));
  EXPECT_EQ(requests.size(), 1u) << "a request that ran into the time-out is not repeated in the same press";
  // The held request ends with its own time-out, once: not sooner (the
  // camera never answered), and not after a second one.
  EXPECT_GE(Live().LongestLensRequest(), kRequestTimeoutMs - 100) << "the request ran into its time-out";
  EXPECT_LT(Live().LongestLensRequest(), 2 * kRequestTimeoutMs) << "one time-out, not a request sent again";
  m_camera.Cmd("FAULT CLEAR");
}

TEST_F(LivePageTest, StreamSwitchWithRefusedAndSetCredentials) {
  StartHostSession();
  // The camera has no service account: both attempts are refused. The old
  // connection is gone everywhere and nothing keeps a handle.
  {
    ModalCloser closer(L"提示");
    Live().SwitchResolution();
    EXPECT_EQ(Live().Handle(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Main().IsConnected(); }));
  }
  EXPECT_EQ(Main().Handle(), 0);
  EXPECT_EQ(Main().DeviceInfo().handle, 0);
  EXPECT_EQ(m_control.ctrl->Handle(), 0);
  EXPECT_TRUE(m_camera.WaitSessions(0));
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.ConfigIni(), kKeyResolutionRatio), L"<absent>");
  {
    // The timer that reads the frame rate runs without a handle.
    MessageCounter labels(Live().m_hWnd, WM_TIMER, kLiveTimerLabels);
    ASSERT_TRUE(PumpUntil([&] { return labels.count() >= 3; }));
  }
  auto logins = m_camera.control.SendList(std::string(kAddress) + " LOGINS");
  ASSERT_GE(logins.size(), 3u);
  EXPECT_NE(logins.back().find(Hex("root", 4)), std::string::npos) << logins.back();

  // With the account in the settings file the switch logs in with it and
  // opens the sub-stream after "D1" was stored as "300W"... and back.
  m_control.Destroy();
  ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamUser, L"admin"));
  ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamPassword, L"123456"));
  ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyResolutionRatio, L"300W"));
  StartHostSession();
  Live().SwitchResolution();
  EXPECT_GT(Live().Handle(), 0);
  EXPECT_EQ(StatusText(), L"分辨率切换成功，当前分辨率--标清");
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.ConfigIni(), kKeyResolutionRatio), L"D1");
  ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected() && Main().Handle() == Live().Handle(); }));
  const auto rtsp = m_camera.control.SendList(std::string(kAddress) + " REQUESTS rtsp");
  bool sub = false;
  for (const std::string& line : rtsp) sub = sub || line.find(Hex(":8556/h264", 10)) != std::string::npos;
  EXPECT_TRUE(sub) << "the sub-stream was opened";
  EXPECT_TRUE(m_camera.WaitSessions(1));
}

TEST_F(LivePageTest, OwnLoginOpensWithVideo) {
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_OWN_LOGIN), S_OK);
  ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(kAddressW)}), S_OK);
  CLoadDevice& login = m_control.ctrl->LoginPage();
  login.SetDlgItemText(IDC_EDIT_USER, L"admin");
  login.SetDlgItemText(IDC_EDIT_PASSWORD, L"123456");
  {
    ModalCloser closer(L"提示");
    uitest::Click(login.m_hWnd, IDOK);
    EXPECT_TRUE(closer.seen().empty()) << "message shown at the login";
  }
  ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected(); }));
  EXPECT_EQ(Live().StartRealPlayResult(), 1);
  ASSERT_TRUE(PumpUntil([&] { return JxLPRClient_GetRealFR(Live().Handle()) > 0; }));
  ASSERT_TRUE(PumpUntil([&] { return HasContent(Live().Viewer().m_hWnd); })) << "video in the video window";
  // The video stays: the window's own painting does not come back over it.
  MessageCounter paints(Live().Viewer().m_hWnd, WM_PAINT);
  Live().Viewer().Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return paints.count() > 0; }));
  EXPECT_TRUE(PumpUntil([&] { return HasContent(Live().Viewer().m_hWnd); }))
      << "video in the video window after it painted itself";
  Screenshot(Main().m_hWnd, L"live_page_own_login.png");
}

// Runs the address change dialog from inside its modal loop: fills in a new
// address and presses OK, confirms the warning, notes the "提示" text and
// whether the dialog was still open when it came, then cancels the dialog.
struct RefusalDriver {
  bool submitted = false;
  std::wstring prompt;
  bool openAfterPrompt = false;
  static inline RefusalDriver* s_driver = nullptr;

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (s_driver) ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, 0);
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    RefusalDriver* self = s_driver;
    wchar_t cls[32] = {}, caption[64] = {}, text[256] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (wcscmp(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd)) return TRUE;
    ::GetWindowTextW(hwnd, caption, 64);
    const std::wstring title = caption;
    if (title == L"修改相机IP") {
      if (!self->submitted) {
        self->submitted = true;
        ::SendDlgItemMessageW(hwnd, IDC_ADDR_NEW, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 7));
        ::SendDlgItemMessageW(hwnd, IDC_ADDR_GATEWAY, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 1));
        ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
      } else if (!self->prompt.empty()) {
        self->openAfterPrompt = true;
        ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
      }
    } else if (title == L"警告") {
      ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    } else if (title == L"提示" && self->prompt.empty()) {
      ::GetDlgItemTextW(hwnd, 0xFFFF, text, 256);
      self->prompt = text;
      ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
  }
};

TEST_F(LivePageTest, AddressChangeSendsOnlyTheNewAddressAndGateway) {
  StartHostSession();
  const LPR_NET_CONFIG config = CameraBehindGateway254();
  m_camera.Cmd("REQUESTS CLEAR");

  // Drives the dialog from inside its modal loop: the first tick fills in
  // the fields and presses OK, the message boxes are answered.
  struct Driver {
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
      HWND dlg = ::FindWindowW(L"#32770", L"修改相机IP");
      if (!dlg || !::IsWindowVisible(dlg)) return;
      ::KillTimer(nullptr, id);
      ::SendDlgItemMessageW(dlg, IDC_ADDR_NEW, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 9));
      ::SendDlgItemMessageW(dlg, IDC_ADDR_GATEWAY, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 1));
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    }
  };
  {
    ModalCloser warn(L"警告");
    ::SetTimer(nullptr, 0, 50, &Driver::Tick);
    uitest::Click(Live().m_hWnd, IDC_LIVE_MODIFY_IP);
    ASSERT_EQ(warn.seen().size(), 1u);
    EXPECT_EQ(warn.seen()[0].text, L"修改IP后,可能造成设备无法连接，请确定是否修改IP？");
  }
  auto requests = CommandRequests(m_camera);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, 0x3000u);
  EXPECT_EQ(requests[1].command, 0x3001u);
  LPR_NET_CONFIG sent = config;
  memset(sent.ip, 0, 16);
  strcpy(sent.ip, "127.0.91.9");
  memset(sent.gateway, 0, 16);
  strcpy(sent.gateway, "127.0.91.1");
  EXPECT_EQ(requests[1].body, Hex(&sent, sizeof(sent)));
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.91.9");

  // A configuration that cannot be read is never sent back, and a change the
  // camera refuses keeps the dialog open with the failure: both say so in a
  // "提示" box while the dialog is still there, which then needs "取消".
  struct Refusal {
    std::string fault;
    std::wstring text;
    bool readFails;  // then nothing may be sent back
  };
  // (A connection the camera closed stays closed: the set goes first.)
  const Refusal refusals[] = {
      {"FAULT command 0x3001 close-at-once", L"设置失败！\r\n\r\n请检查输入的网络参数是否正确！", false},
      {"FAULT command 0x3000 close-at-once", L"读取相机网络参数失败，未修改IP！", true},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(testing::Message() << refusal.fault);
    m_camera.Cmd("REQUESTS CLEAR");
    ASSERT_EQ(m_camera.Cmd(refusal.fault), "OK");
    RefusalDriver driver;
    RefusalDriver::s_driver = &driver;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &RefusalDriver::Tick);
    uitest::Click(Live().m_hWnd, IDC_LIVE_MODIFY_IP);
    ::KillTimer(nullptr, timer);
    RefusalDriver::s_driver = nullptr;
    m_camera.Cmd("FAULT CLEAR");
    EXPECT_EQ(driver.prompt, refusal.text);
    EXPECT_TRUE(driver.openAfterPrompt) << "the dialog stays open after the failure";
    if (refusal.readFails) {
      for (const RecordedRequest& r : CommandRequests(m_camera)) EXPECT_NE(r.command, 0x3001u);
    }
    EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.91.9") << "nothing stored";
  }
}

// The address change dialog opened on a camera whose gateway is 127.0.91.254:
// the gateway shown is that one, a field that holds no whole address stops
// the change with nothing sent, and changing only the address keeps the
// camera's gateway as it gave it.
TEST_F(LivePageTest, AddressChangeDialogShowsTheGatewayReadAndRefusesPartialAddresses) {
  const LPR_NET_CONFIG config = CameraBehindGateway254();
  const int handle = JxLPRClient_OpenEx(kAddress, LPR_RTSP_PORT_MAIN, "admin", "123456");
  ASSERT_GT(handle, 0);
  HWND parent = uitest::CreateHostWindow(400, 300);
  // Empties one number of an address field, as the operator deletes it.
  const auto clearOnePart = [](HWND field) { ::SetWindowTextW(::GetWindow(field, GW_CHILD), L""); };
  const auto address = [](HWND field) {
    DWORD a = 0;
    return ::SendMessageW(field, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a)) == 4 ? a : 0;
  };
  struct Case {
    const char* name;
    std::function<void(HWND newField, HWND gateway)> edit;
    std::vector<std::wstring> boxes;  // caption: text of each box, in order
    const char* sentIp;               // the record sent; null: nothing sent
    const char* sentGateway;
  };
  const Case cases[] = {
      {"nothing changed", [](HWND, HWND) {}, {L"提示: IP未发生改变!"}, nullptr, nullptr},
      {"the new address cleared", [](HWND ip, HWND) { ::SendMessageW(ip, IPM_CLEARADDRESS, 0, 0); },
       {L"提示: 相机新IP无效，未修改IP!"}, nullptr, nullptr},
      {"one number of the new address deleted", [&](HWND ip, HWND) { clearOnePart(ip); },
       {L"提示: 相机新IP无效，未修改IP!"}, nullptr, nullptr},
      {"the gateway cleared", [](HWND, HWND gw) { ::SendMessageW(gw, IPM_CLEARADDRESS, 0, 0); },
       {L"提示: 网关无效，未修改IP!"}, nullptr, nullptr},
      {"one number of the gateway deleted", [&](HWND ip, HWND gw) {
         ::SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 9));
         clearOnePart(gw);
       },
       {L"提示: 网关无效，未修改IP!"}, nullptr, nullptr},
      {"only the address changed",
       [](HWND ip, HWND) { ::SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 91, 9)); },
       {L"警告: 修改IP后,可能造成设备无法连接，请确定是否修改IP？"}, "127.0.91.9", "127.0.91.254"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_camera.Cmd("REQUESTS CLEAR");
    CModifyAddr dlg;
    dlg.m_nHandle = handle;
    dlg.m_strAddress = kAddressW;
    ASSERT_TRUE(dlg.Create(parent));
    dlg.ShowWindow(SW_SHOW);
    HWND ip = dlg.GetDlgItem(IDC_ADDR_NEW), gateway = dlg.GetDlgItem(IDC_ADDR_GATEWAY);
    EXPECT_EQ(address(gateway), static_cast<DWORD>(MAKEIPADDRESS(127, 0, 91, 254))) << "the gateway read";
    EXPECT_EQ(address(ip), static_cast<DWORD>(MAKEIPADDRESS(127, 0, 91, 3)));
    c.edit(ip, gateway);
    if (c.sentIp) {
      ::UpdateWindow(dlg.m_hWnd);
      Screenshot(dlg.m_hWnd, L"address_change_dialog.png");  // the gateway read, the address typed
    }
    std::vector<std::wstring> seen;
    {
      uitest::Boxes boxes;
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
      for (const uitest::Boxes::Seen& box : boxes.seen) seen.push_back(box.caption + L": " + box.text);
    }
    EXPECT_EQ(seen, c.boxes);
    std::vector<RecordedRequest> sets;
    for (const RecordedRequest& r : CommandRequests(m_camera))
      if (r.command == 0x3001u) sets.push_back(r);
    if (!c.sentIp) {
      EXPECT_TRUE(sets.empty()) << "nothing sent";
      EXPECT_TRUE(dlg.IsWindowVisible()) << "the dialog stays open";
    } else {
      LPR_NET_CONFIG sent = config;
      memset(sent.ip, 0, sizeof sent.ip);
      strcpy(sent.ip, c.sentIp);
      memset(sent.gateway, 0, sizeof sent.gateway);
      strcpy(sent.gateway, c.sentGateway);
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0].body, Hex(&sent, sizeof(sent)));
    }
    dlg.DestroyWindow();
  }
  ::DestroyWindow(parent);
  JxLPRClient_Stop(handle);
}

TEST_F(LivePageTest, ResultToScreenLatencyAndPageResponsiveness) {
  StartHostSession();
  // A watcher thread measures how long the page's thread takes to answer.
  // This thread answers it until the watcher has ended: a send can be in
  // flight when the results are through.
  std::atomic<bool> done{false};
  std::atomic<bool> watcherEnded{false};
  std::atomic<long> worstAnswerMs{0};
  HWND page = Live().m_hWnd;
  std::thread watcher([&] {
    while (!done.load()) {
      const auto t0 = std::chrono::steady_clock::now();
      DWORD_PTR r = 0;
      ::SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_NORMAL, uitest::kEventDeadlineMs, &r);
      const long ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
      if (ms > worstAnswerMs.load()) worstAnswerMs = ms;
      ::Sleep(10);
    }
    watcherEnded = true;
  });
  // The camera pushes 100 results back to back, as fast as it makes them
  // (the command returns once the result is on the wire); this thread
  // notes when each plate text first shows in the list with its picture.
  using Clock = std::chrono::steady_clock;
  constexpr int kResults = 100;
  std::vector<Clock::time_point> pushed(kResults), shown(kResults);
  std::vector<bool> seen(kResults, false);
  std::atomic<int> pushFailures{0};
  std::atomic<bool> pushDone{false};
  auto plateOf = [](int i) { return ui::Format(L"京L%05d", i); };
  std::thread pusher([&] {
    for (int i = 0; i < kResults; ++i) {
      const std::string reply = PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(plateOf(i)) +
                                          " box=100,200,300,260");
      pushed[i] = Clock::now();
      if (reply.compare(0, 4, "OK 1") != 0) ++pushFailures;
    }
    pushDone = true;
  });
  // Until the last result showed, or nothing new came for the event
  // deadline after the camera's last one. When the library falls behind the camera, the page
  // shows the results waiting for it at once and only the newest stays on
  // top: the figures are of the results seen in the list.
  int seenCount = 0;
  ULONGLONG quietSince = ::GetTickCount64();
  MSG msg;
  while (!seen[kResults - 1] && !(pushDone.load() && ::GetTickCount64() - quietSince > uitest::kEventDeadlineMs)) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    const int rows = Live().ResultList().GetItemCount();
    for (int row = 0; row < rows; ++row) {
      const std::wstring text = Cell(row, 1);
      if (text.size() != 7 || text.compare(0, 2, L"京L") != 0) continue;
      const int i = _wtoi(text.c_str() + 2);
      if (i < 0 || i >= kResults || seen[i]) continue;
      // The newest row shows with the list and its pictures painted.
      if (row == 0) {
        Live().SceneView().UpdateWindow();
        Live().PlateView().UpdateWindow();
        Live().ResultList().UpdateWindow();
      }
      seen[i] = true;
      shown[i] = Clock::now();
      ++seenCount;
      quietSince = ::GetTickCount64();
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  // The page's thread answers on while the camera's last command returns
  // and the watcher's last send completes.
  done = true;
  EXPECT_TRUE(PumpUntil([&] { return pushDone.load() && watcherEnded.load(); }));
  pusher.join();
  watcher.join();
  EXPECT_EQ(pushFailures.load(), 0);
  ASSERT_TRUE(seen[kResults - 1]) << "the last result reaches the list";
  EXPECT_EQ(Cell(0, 1), plateOf(kResults - 1)) << "the newest result on top";
  std::vector<double> latencies;
  for (int i = 0; i < kResults; ++i)
    // The camera's answer can come after the row: such a result took less
    // than the command's round trip.
    if (seen[i])
      latencies.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(shown[i] - pushed[i]).count()));
  std::sort(latencies.begin(), latencies.end());
  const double seconds = std::chrono::duration<double>(pushed[kResults - 1] - pushed[0]).count();
  printf("[ FIGURE ] result to row and pictures: median %.1f ms, worst %.1f ms (%d of 100 results seen in the "
         "list, 1920x1080, %.1f results/s)\n",
         latencies[latencies.size() / 2], latencies.back(), seenCount,
         seconds > 0 ? (kResults - 1) / seconds : 0.0);
  printf("[ FIGURE ] longest time the page's thread did not answer: %ld ms\n", worstAnswerMs.load());
  EXPECT_LT(worstAnswerMs.load(), static_cast<long>(kRequestTimeoutMs)) << "never as long as one request time-out";
}

}  // namespace
