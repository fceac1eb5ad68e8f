// The live page's video window against the simulated camera: the loop
// edited with the mouse, saved, refused and reloaded; the default loop; the
// edit time-out; the overlay record as the library's display thread receives
// it; the full-screen view; a picture of the loop drawn over the video.
#include "live_page_fixture.h"

#include <cstring>
#include <mutex>

#include "live/InteractViewer.h"
#include "live/LoopGeometry.h"

namespace {

// The trigger loop the camera starts with: corners in per mille, the
// uninterpreted words set so that a save must carry them back.
LPR_TRIGGER_LOOP CameraLoop() {
  LPR_TRIGGER_LOOP loop;
  std::memset(&loop, 0, sizeof loop);
  loop.reserved0 = 0x11;
  loop.triggerMode = 1;
  loop.reserved2 = 0x22;
  const int c[8] = {150, 300, 850, 300, 850, 700, 150, 700};
  for (int i = 0; i < 4; ++i) {
    loop.corner[i].x = c[2 * i];
    loop.corner[i].y = c[2 * i + 1];
  }
  for (int i = 0; i < 8; ++i) loop.reserved11[i] = 0x100 + i;
  loop.direction = 0;  // the second cross line is shown
  loop.interval = 5;
  return loop;
}

LPR_TRIGGER_LOOP LoopFromHex(const std::string& hex) {
  LPR_TRIGGER_LOOP loop;
  std::memset(&loop, 0, sizeof loop);
  for (size_t i = 0; i < sizeof loop && 2 * i + 1 < hex.size(); ++i)
    reinterpret_cast<uint8_t*>(&loop)[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return loop;
}

LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

uitest::Capture ScreenOf(HWND hwnd) { return uitest::CaptureScreenOf(hwnd); }

int Colours(const uitest::Capture& c) {
  std::vector<DWORD> seen;
  for (size_t i = 0; i < c.pixels.size() && seen.size() < 64; i += 7)
    if (std::find(seen.begin(), seen.end(), c.pixels[i]) == seen.end()) seen.push_back(c.pixels[i]);
  return static_cast<int>(seen.size());
}

// Records every overlay the library's display thread fills through the
// window's own callback.
struct OverlaySpy {
  std::mutex lock;
  LPR_DRAW_OVERLAY last{};
  int frames = 0;
  DWORD thread = 0;

  static void JXLPR_CALL Callback(LPR_HANDLE handle, void* user, LPR_DRAW_OVERLAY* overlay) {
    auto* self = s_spy;
    InteractViewer::SDKDrawFunCallBack(handle, user, overlay);
    std::lock_guard<std::mutex> g(self->lock);
    self->last = *overlay;
    ++self->frames;
    self->thread = ::GetCurrentThreadId();
  }
  int Frames() {
    std::lock_guard<std::mutex> g(lock);
    return frames;
  }
  LPR_DRAW_OVERLAY Last() {
    std::lock_guard<std::mutex> g(lock);
    return last;
  }
  static inline OverlaySpy* s_spy = nullptr;
};

class LiveViewerTest : public LivePageTest {
 protected:
  void StartWithLoop() {
    LPR_TRIGGER_LOOP loop = CameraLoop();
    m_camera.Cmd("RECORD 0x7002 " + Hex(&loop, sizeof loop));
    StartHostSession();
    ASSERT_NO_FATAL_FAILURE();
    RECT rc;
    ::GetClientRect(View().m_hWnd, &rc);
    m_w = rc.right;
    m_h = rc.bottom;
    ASSERT_GT(m_w, 300);
    ASSERT_GT(m_h, 300);
  }
  InteractViewer& View() { return Live().Viewer(); }
  HWND ViewWnd() { return View().m_hWnd; }
  // A press at `from`, moves in steps of at most `step` pixels to `to`, a release.
  void Drag(POINT from, POINT to, long step = 4) {
    ::SendMessageW(ViewWnd(), WM_MOUSEMOVE, 0, Pt(from.x, from.y));
    ::SendMessageW(ViewWnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(from.x, from.y));
    POINT p = from;
    while (p.x != to.x || p.y != to.y) {
      p.x += std::max(-step, std::min(step, to.x - p.x));
      p.y += std::max(-step, std::min(step, to.y - p.y));
      ::SendMessageW(ViewWnd(), WM_MOUSEMOVE, MK_LBUTTON, Pt(p.x, p.y));
    }
    ::SendMessageW(ViewWnd(), WM_LBUTTONUP, 0, Pt(to.x, to.y));
  }
  POINT Corner(int i) {
    const LoopPx l = View().EditedLoop();
    return {l.x[i], l.y[i]};
  }
  // The loop the camera was last asked to set (0x7003), or false.
  bool LastSetLoop(LPR_TRIGGER_LOOP& loop) {
    bool found = false;
    for (const auto& r : CommandRequests(m_camera))
      if (r.command == 0x7003) {
        loop = LoopFromHex(r.body);
        found = r.body.size() == 2 * sizeof loop;
      }
    return found;
  }
  // True when button 1102 shows the "modified" yellow.
  bool SaveButtonYellow() {
    HWND button = ::GetDlgItem(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
    ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const uitest::Capture c = uitest::CaptureWindow(button);
    int yellow = 0;
    for (DWORD p : c.pixels) yellow += p == 0xFFFF00;
    return yellow > static_cast<int>(c.pixels.size()) / 4;
  }

  // Pixels of the loop's top edge drawn in `color` on the screen: along the
  // edge's row, and not on the row 5 pixels below.
  int LoopTopEdgePixels(const uitest::Capture& cap, COLORREF color) {
    const LoopPx l = View().EditedLoop();
    int n = 0;
    for (int x = l.x[0] + 15; x < l.x[1] - 15; ++x)
      n += uitest::NearColor(cap.At(x, l.y[0]), color, 40) && !uitest::NearColor(cap.At(x, l.y[0] + 5), color, 40);
    return n;
  }
  int LoopWidth() {
    const LoopPx l = View().EditedLoop();
    return l.x[1] - l.x[0];
  }

  int m_w = 0, m_h = 0;
};

TEST_F(LiveViewerTest, LoopEditedWithTheMouseIsSavedRefusedAndReloaded) {
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  // The camera's loop is shown, unmodified.
  const LoopPm cam = LoopFromRecord(CameraLoop());
  const LoopPx shown = LoopToPixels(cam, m_w, m_h);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Corner(i).x, shown.x[i]) << i;
    EXPECT_EQ(Corner(i).y, shown.y[i]) << i;
  }
  EXPECT_FALSE(View().IsLoopModified());
  EXPECT_FALSE(SaveButtonYellow());

  // Drag corner 0 down and right: accepted, modified, the button asks.
  const POINT c0 = Corner(0);
  const POINT target = {c0.x + 24, c0.y + 16};
  Drag(c0, target);
  EXPECT_EQ(Corner(0).x, target.x);
  EXPECT_EQ(Corner(0).y, target.y);
  EXPECT_TRUE(View().IsLoopModified());
  EXPECT_TRUE(SaveButtonYellow());
  // Corner 2 pulled at once into the triangle of the other three (near
  // corner 0): refused, the corner stays.
  Drag(Corner(2), {shown.x[0] + 40, shown.y[0] + 30}, 10000);
  EXPECT_EQ(Corner(2).x, shown.x[2]);
  EXPECT_EQ(Corner(2).y, shown.y[2]);

  // Save: the camera gets the edited loop in per mille with its other words.
  m_camera.Cmd("REQUESTS CLEAR");
  uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
  EXPECT_EQ(StatusText(), L"设置触发规则成功!");
  LPR_TRIGGER_LOOP sent;
  ASSERT_TRUE(LastSetLoop(sent));
  EXPECT_EQ(static_cast<int>(sent.corner[0].x), target.x * 1000 / m_w);
  EXPECT_EQ(static_cast<int>(sent.corner[0].y), target.y * 1000 / m_h);
  const LPR_TRIGGER_LOOP orig = CameraLoop();
  // The corners not moved (corner 2's move was refused) as read.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(sent.corner[i].x, orig.corner[i].x) << i;
    EXPECT_EQ(sent.corner[i].y, orig.corner[i].y) << i;
  }
  EXPECT_EQ(sent.reserved0, orig.reserved0);
  EXPECT_EQ(sent.reserved2, orig.reserved2);
  EXPECT_EQ(0, std::memcmp(sent.reserved11, orig.reserved11, sizeof orig.reserved11));
  EXPECT_EQ(sent.interval, 5);
  EXPECT_FALSE(View().IsLoopModified());
  EXPECT_FALSE(SaveButtonYellow());

  // A refused save keeps the edit on screen as modified and the button asking.
  const POINT c1 = Corner(1);
  Drag(c1, {c1.x - 20, c1.y + 12});
  const LoopPx edited = View().EditedLoop();
  ASSERT_TRUE(View().IsLoopModified());
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7003 status 2 count=1"), "OK");
  uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
  EXPECT_EQ(StatusText(), L"设置触发规则失败!");
  EXPECT_TRUE(View().IsLoopModified());
  EXPECT_TRUE(View().ModifiedSignalled());
  EXPECT_TRUE(SaveButtonYellow());
  EXPECT_EQ(View().CurrentOverlay().loopHighlight, 100);
  const LoopPx afterRefusal = View().EditedLoop();
  EXPECT_EQ(0, std::memcmp(&edited, &afterRefusal, sizeof edited));
  // A forced trigger takes the page's working loop as saved: the refused
  // edit must not have become it.
  uitest::Click(Live().m_hWnd, IDC_LIVE_TRIGGER);
  EXPECT_TRUE(View().IsLoopModified());
  EXPECT_EQ(View().CurrentOverlay().loopHighlight, 100);

  // The next save goes through; a reload of the page shows the camera's
  // loop as saved, unmodified.
  uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
  EXPECT_EQ(StatusText(), L"设置触发规则成功!");
  ::SendMessageW(Live().m_hWnd, WM_LIVE_COMMAND, LIVE_SHOW, 0);
  uitest::PumpUntil([&] {
    for (int i = 0; i < 4; ++i)
      if (std::abs(Corner(i).x - edited.x[i]) > 1 || std::abs(Corner(i).y - edited.y[i]) > 1) return false;
    return true;
  });
  for (int i = 0; i < 4; ++i) {
    EXPECT_LE(std::abs(Corner(i).x - edited.x[i]), 1) << i;
    EXPECT_LE(std::abs(Corner(i).y - edited.y[i]), 1) << i;
  }
  EXPECT_FALSE(View().IsLoopModified());
}

TEST_F(LiveViewerTest, DefaultLoopAndEditTimeOut) {
  // The camera's own default differs from the fixed one; below firmware 210
  // the fixed default is written.
  LPR_DEF_TRIGGER def;
  std::memset(&def, 0, sizeof def);
  const int d[8] = {200, 200, 800, 200, 800, 600, 200, 600};
  for (int i = 0; i < 4; ++i) {
    def.corner[i].x = d[2 * i];
    def.corner[i].y = d[2 * i + 1];
  }
  m_camera.Cmd("RECORD 0x0F001003 " + Hex(&def, sizeof def));
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  ASSERT_LT(Live().FirmwareVersion(), 210);
  uitest::Click(Live().m_hWnd, IDC_LIVE_DEFAULT_LOOP);
  EXPECT_EQ(StatusText(), L"设置触发规则成功!");
  LPR_TRIGGER_LOOP sent;
  ASSERT_TRUE(LastSetLoop(sent));
  // (100, 275) .. (900, 725) exactly: no corner was moved.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(sent.corner[i].x), kFixedDefaultLoop.x[i]) << i;
    EXPECT_EQ(static_cast<uint32_t>(sent.corner[i].y), kFixedDefaultLoop.y[i]) << i;
  }
  EXPECT_FALSE(View().IsLoopModified());

  // An unsaved edit is dropped when the edit timer runs out.
  const LoopPx before = View().EditedLoop();
  const POINT c3 = Corner(3);
  Drag(c3, {c3.x + 12, c3.y - 8});
  ASSERT_TRUE(View().IsLoopModified());
  ASSERT_TRUE(SaveButtonYellow());
  ::SendMessageW(ViewWnd(), WM_TIMER, kViewerTimerEditTimeout, 0);
  EXPECT_FALSE(View().IsLoopModified());
  const LoopPx dropped = View().EditedLoop();
  const LoopPx saved = LoopToPixels(View().SavedLoop(), m_w, m_h);
  EXPECT_EQ(0, std::memcmp(&saved, &dropped, sizeof saved));
  for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(dropped.x[i] - before.x[i]) + std::abs(dropped.y[i] - before.y[i]), 2);
  EXPECT_FALSE(SaveButtonYellow());
}

// Pixels are coarser than per mille: at 704 pixels wide most values do not
// survive a round trip (501 -> 352 px -> 500), and the window shows values
// above 1000 at its edge. A save sends the corners the operator did not move
// exactly as the camera gave them.
TEST_F(LiveViewerTest, SaveSendsTheCornersNotMovedAsRead) {
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  // The page's video window 704 pixels wide; the loop is read again into it.
  RECT rc;
  ::GetWindowRect(ViewWnd(), &rc);
  ::MapWindowPoints(nullptr, Live().m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  ::MoveWindow(ViewWnd(), rc.left, rc.top, 704, rc.bottom - rc.top, FALSE);
  ::GetClientRect(ViewWnd(), &rc);
  ASSERT_EQ(rc.right, 704) << "the window has no border";
  m_w = rc.right;
  m_h = rc.bottom;

  struct Row {
    const char* name;
    int corners[8];  // x, y of corners 0..3, per mille
  } const rows[] = {
      {"values that pixels round", {151, 301, 849, 299, 851, 699, 149, 701}},
      {"values above 1000", {120, 300, 1200, 260, 1350, 1050, 110, 650}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LPR_TRIGGER_LOOP read = CameraLoop();
    for (int i = 0; i < 4; ++i) {
      read.corner[i].x = row.corners[2 * i];
      read.corner[i].y = row.corners[2 * i + 1];
    }
    ASSERT_EQ(m_camera.Cmd("RECORD 0x7002 " + Hex(&read, sizeof read)), "OK");
    ::SendMessageW(Live().m_hWnd, WM_LIVE_COMMAND, LIVE_SHOW, 0);
    ASSERT_FALSE(View().IsLoopModified());

    // Saved untouched: the record read, byte for byte.
    m_camera.Cmd("REQUESTS CLEAR");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
    EXPECT_EQ(StatusText(), L"设置触发规则成功!");
    LPR_TRIGGER_LOOP sent;
    ASSERT_TRUE(LastSetLoop(sent));
    EXPECT_EQ(Hex(&sent, sizeof sent), Hex(&read, sizeof read));

    // Corner 0 dragged: that corner from its pixels, the others as read.
    const POINT c0 = Corner(0);
    const POINT target = {c0.x + 20, c0.y + 12};
    Drag(c0, target);
    ASSERT_EQ(Corner(0).x, target.x);
    m_camera.Cmd("REQUESTS CLEAR");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
    EXPECT_EQ(StatusText(), L"设置触发规则成功!");
    ASSERT_TRUE(LastSetLoop(sent));
    EXPECT_EQ(sent.corner[0].x, target.x * 1000 / m_w);
    EXPECT_EQ(sent.corner[0].y, target.y * 1000 / m_h);
    LPR_TRIGGER_LOOP expect = read;
    expect.corner[0] = sent.corner[0];
    EXPECT_EQ(Hex(&sent, sizeof sent), Hex(&expect, sizeof expect));

    // Saved again without a further move: what the camera holds now.
    m_camera.Cmd("REQUESTS CLEAR");
    uitest::Click(Live().m_hWnd, IDC_LIVE_SAVE_LOOP);
    ASSERT_TRUE(LastSetLoop(sent));
    EXPECT_EQ(Hex(&sent, sizeof sent), Hex(&expect, sizeof expect));
  }
}

TEST_F(LiveViewerTest, OverlayReachesTheDisplayThread) {
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  ASSERT_TRUE(uitest::PumpUntil([&] { return JxLPRClient_GetRealFR(m_handle) > 0; })) << "no video";
  OverlaySpy spy;
  OverlaySpy::s_spy = &spy;
  ASSERT_TRUE(JxLPRClient_SetSDKDrawFunCallBack_NEW(m_handle, &OverlaySpy::Callback, &View()));
  ASSERT_TRUE(uitest::PumpUntil([&] { return spy.Frames() > 3; })) << "no frames drawn";
  EXPECT_NE(spy.thread, ::GetCurrentThreadId());

  // Hover over corner 1 and move the ruler; the next frames carry it.
  const POINT c1 = Corner(1);
  View().SetSignalLevel(2);
  Drag({360, 110}, {380, 130});  // the ruler (348, 100) - (412, 125)
  ::SendMessageW(ViewWnd(), WM_MOUSEMOVE, 0, Pt(c1.x, c1.y));
  int seen = spy.Frames();
  ASSERT_TRUE(uitest::PumpUntil([&] { return spy.Frames() > seen + 2; }));
  LPR_DRAW_OVERLAY o = spy.Last();
  uint8_t b[100];
  std::memcpy(b, &o, sizeof b);
  auto i32 = [&](int off) {
    int32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 2);
  EXPECT_EQ(i32(4), 368);  // ruler moved by (20, 20)
  EXPECT_EQ(i32(8), 120);
  EXPECT_EQ(i32(20), 432);
  EXPECT_EQ(i32(24), 145);
  EXPECT_EQ(i32(36), 1920);
  EXPECT_EQ(b[42], 1);  // the camera's loop has direction 0
  const LoopPx l = View().EditedLoop();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i32(44 + 8 * i), l.x[i]) << i;
    EXPECT_EQ(i32(48 + 8 * i), l.y[i]) << i;
  }
  EXPECT_EQ(i32(80), 0);
  EXPECT_EQ(b[88], 0);
  EXPECT_EQ(b[89], 1);  // hover over corner 1
  EXPECT_EQ(i32(92), 4);
  EXPECT_EQ(b[98], 1);  // selector closed

  // A click on the lower stream label opens the selector (seen a frame later).
  const int lowerY = m_h - 15;
  ::SendMessageW(ViewWnd(), WM_MOUSEMOVE, 0, Pt(700, lowerY));
  ::SendMessageW(ViewWnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(700, lowerY));
  ::SendMessageW(ViewWnd(), WM_LBUTTONUP, 0, Pt(700, lowerY));
  seen = spy.Frames();
  ASSERT_TRUE(uitest::PumpUntil([&] { return spy.Frames() > seen + 2; }));
  o = spy.Last();
  EXPECT_EQ(o.upperHidden, 0);
  EXPECT_EQ(o.lowerHighlighted, 1);

  // Back to closed for the picture tests.
  ::SendMessageW(ViewWnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(700, lowerY));
  ::SendMessageW(ViewWnd(), WM_LBUTTONUP, 0, Pt(700, lowerY));
  OverlaySpy::s_spy = nullptr;
  JxLPRClient_SetSDKDrawFunCallBack_NEW(m_handle, &InteractViewer::SDKDrawFunCallBack, &View());
}

// Runs inside the full-screen view's modal loop: finds the view, waits for
// its video and closes it with a double click.
struct FullScreenWatch {
  HWND full = nullptr;
  bool hadVideo = false;
  static inline FullScreenWatch* s_watch = nullptr;
  static BOOL CALLBACK Find(HWND h, LPARAM) {
    RECT r;
    ::GetWindowRect(h, &r);
    if (::IsWindowVisible(h) && r.left == 0 && r.top == 0 && r.right == ::GetSystemMetrics(SM_CXSCREEN) &&
        r.bottom == ::GetSystemMetrics(SM_CYSCREEN)) {
      s_watch->full = h;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) {
    if (s_watch->full) ::PostMessageW(s_watch->full, WM_LBUTTONDBLCLK, 0, 0);
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    FullScreenWatch* w = s_watch;
    if (!w->full) ::EnumThreadWindows(::GetCurrentThreadId(), &Find, 0);
    if (w->full && !w->hadVideo && Colours(ScreenOf(w->full)) >= 24) {
      w->hadVideo = true;
      ::PostMessageW(w->full, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 100));
    }
  }
};

TEST_F(LiveViewerTest, DoubleClickShowsTheVideoFullScreenAndBack) {
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  FullScreenWatch watch;
  FullScreenWatch::s_watch = &watch;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &FullScreenWatch::Tick);
  // A failsafe: without video the view is closed after 15 s.
  const UINT_PTR failsafe = ::SetTimer(nullptr, 0, 15000, &FullScreenWatch::GiveUp);
  ::SendMessageW(ViewWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(50, 50));
  ::KillTimer(nullptr, timer);
  ::KillTimer(nullptr, failsafe);
  FullScreenWatch::s_watch = nullptr;
  ASSERT_NE(watch.full, nullptr) << "no full-screen view";
  EXPECT_TRUE(watch.hadVideo) << "the full-screen view shows the video";
  EXPECT_FALSE(::IsWindow(watch.full));
  // Back in the window: video again, the overlay callback registered again.
  EXPECT_TRUE(uitest::PumpUntil([&] { return Colours(ScreenOf(ViewWnd())) >= 24; })) << "video";
  EXPECT_EQ(View().Handle(), m_handle);
  EXPECT_TRUE(uitest::PumpUntil(
      [&] { return LoopTopEdgePixels(ScreenOf(ViewWnd()), RGB(0, 255, 0)) > LoopWidth() / 2; }))
      << "the loop is drawn over the video again";
  if (!uitest::g_screenshotDir.empty())
    uitest::SavePng(ScreenOf(ViewWnd()), uitest::g_screenshotDir + L"\\live-viewer-after-full-screen.png");
}

// The loop over the video on the screen: a one-pixel line along its top edge
// (the row differs from the rows just below it), green while unmodified and
// dotted yellow when edited.
TEST_F(LiveViewerTest, LoopIsDrawnOverTheVideo) {
  ASSERT_NO_FATAL_FAILURE(StartWithLoop());
  ASSERT_TRUE(uitest::PumpUntil([&] { return Colours(ScreenOf(ViewWnd())) >= 24; })) << "video";
  uitest::Capture cap = ScreenOf(ViewWnd());
  if (!uitest::g_screenshotDir.empty()) uitest::SavePng(cap, uitest::g_screenshotDir + L"\\live-loop.png");
  EXPECT_GT(LoopTopEdgePixels(cap, RGB(0, 255, 0)), LoopWidth() / 2) << "the loop's top edge is drawn green";

  const POINT c2 = Corner(2);
  Drag(c2, {c2.x - 16, c2.y - 8});
  ASSERT_TRUE(View().IsLoopModified());
  ::SendMessageW(ViewWnd(), WM_MOUSEMOVE, 0, Pt(5, 5));
  // The display thread draws the edited loop with one of its next frames.
  uitest::PumpUntil([&] { return LoopTopEdgePixels(ScreenOf(ViewWnd()), RGB(255, 255, 0)) > LoopWidth() / 5; });
  cap = ScreenOf(ViewWnd());
  if (!uitest::g_screenshotDir.empty()) uitest::SavePng(cap, uitest::g_screenshotDir + L"\\live-loop-edited.png");
  EXPECT_GT(LoopTopEdgePixels(cap, RGB(255, 255, 0)), LoopWidth() / 5) << "the edited loop is drawn dotted yellow";
}

}  // namespace
