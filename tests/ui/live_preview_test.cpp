// The scene picture's preview: a double click on the live page's scene
// view opens the preview with a copy of the picture; its client area shows
// that picture on the screen, also after the view has taken the next
// result, and at every size it is resized to; a double click on its body
// maximises it; closing it gives the page back. Without a picture nothing
// opens.
// The fixture's request reader is not needed here.
#pragma GCC diagnostic ignored "-Wunused-function"
#include "live_page_fixture.h"
#include "message_boxes.h"

namespace {

// The share of a grid of points of the capture whose colour is the
// picture's at the same relative place (within the tolerance that stretching
// leaves). Points next to the edges of the grid cells of the picture are as
// likely to hit a sharp edge of the scene as not, so a few may miss.
double PictureMatch(const uitest::Capture& c, const PictureBuffer& pic) {
  if (c.width <= 0 || c.height <= 0 || pic.width <= 0 || pic.height <= 0) return 0;
  const size_t stride = PictureBuffer::PaddedStride(pic.width);
  int hits = 0, points = 0;
  for (int gy = 0; gy < 12; ++gy) {
    for (int gx = 0; gx < 16; ++gx) {
      const double fx = (gx + 0.5) / 16, fy = (gy + 0.5) / 12;
      const uint8_t* p = &pic.pixels[static_cast<size_t>(fy * pic.height) * stride + static_cast<size_t>(fx * pic.width) * 3];
      const COLORREF want = RGB(p[2], p[1], p[0]);
      const COLORREF got = c.At(static_cast<int>(fx * c.width), static_cast<int>(fy * c.height));
      ++points;
      if (uitest::NearColor(got, want, 40)) ++hits;
    }
  }
  return static_cast<double>(hits) / points;
}

SIZE ClientSize(HWND hwnd) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  return SIZE{rc.right, rc.bottom};
}

// Waits until the screen shows the picture in the preview's client area.
bool ShowsPicture(HWND preview, const PictureBuffer& pic, double* match) {
  *match = 0;
  return PumpUntil([&] { return (*match = PictureMatch(uitest::CaptureScreenOf(preview), pic)) >= 0.85; });
}

// The live page's fixture under a name of this file's own (the fixture lives
// in an unnamed namespace, so each file that uses it has its own class).
class ScenePreviewTest : public LivePageTest {};

TEST_F(ScenePreviewTest, SceneDoubleClickOpensAResizablePreviewOfThePicture) {
  StartHostSession();
  HWND scene = Live().SceneView().m_hWnd;
  ASSERT_NE(scene, nullptr);
  // The mouse reaches the view: it is the window under its own centre.
  RECT rc{};
  ::GetWindowRect(scene, &rc);
  const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  EXPECT_EQ(::WindowFromPoint(centre), scene);
  POINT inView = centre;
  ::ScreenToClient(scene, &inView);

  // No picture yet: nothing opens.
  ASSERT_TRUE(Live().SceneView().Copy().pixels.empty());
  {
    uitest::DialogDriver none(L"图片预览", [](HWND dlg) { ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
    // A preview would run modally inside the double click, where the driver closes it.
    ::SendMessageW(scene, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(inView.x, inView.y));
    EXPECT_EQ(none.runs, 0) << "a preview without a picture";
  }

  // A scene arrives whose rows need padding: 638 pixels make 1,914 bytes,
  // stored in rows of 1,916.
  ASSERT_EQ(PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(L"京A12345") +
                      " color=1 box=200,200,330,240 size=638x360 marker=255,0,0")
                .compare(0, 4, "OK 1"),
            0);
  ASSERT_TRUE(PumpUntil([&] { return Live().SceneView().Copy().width == 638; }))
      << Live().SceneView().Copy().width;
  const PictureBuffer picture = Live().SceneView().Copy();

  HWND preview = nullptr;
  double opened = 0, kept = 0, smaller = 0, larger = 0;
  bool replaced = false;
  SIZE first{}, resized{}, enlarged{};
  bool zoomed = false, dragHandle = false, ownerDisabled = false;
  uitest::DialogDriver driver(L"图片预览", [&](HWND dlg) {
    preview = dlg;
    ownerDisabled = !::IsWindowEnabled(::GetWindow(dlg, GW_OWNER));
    first = ClientSize(dlg);
    ShowsPicture(dlg, picture, &opened);
    // A result of another size replaces the view's picture; the preview
    // keeps its own copy.
    replaced = PushPlate("ext=1 type=1 plate=" + uitest::SimcamControl::HexText(L"沪B7") +
                         " color=2 box=10,10,90,30 size=320x200 marker=0,255,0")
                   .compare(0, 4, "OK 1") == 0 &&
               PumpUntil([&] { return Live().SceneView().Copy().width == 320; });
    ::InvalidateRect(dlg, nullptr, FALSE);
    ShowsPicture(dlg, picture, &kept);
    // Dragged by its body: the client area answers as the caption does.
    RECT wr{};
    ::GetWindowRect(dlg, &wr);
    dragHandle = ::SendMessageW(dlg, WM_NCHITTEST, 0, MAKELPARAM((wr.left + wr.right) / 2, (wr.top + wr.bottom) / 2)) ==
                 HTCAPTION;
    // Resized by its frame to less than the picture: the picture shrinks with it.
    ::SetWindowPos(dlg, nullptr, 0, 0, 420, 280, SWP_NOMOVE | SWP_NOZORDER);
    resized = ClientSize(dlg);
    ShowsPicture(dlg, picture, &smaller);
    // And to more than it first had (kept on the screen, where the
    // picture is read back): the whole new client area shows it.
    ::SetWindowPos(dlg, nullptr, 0, 0, first.cx + 200, first.cy + 120, SWP_NOZORDER);
    enlarged = ClientSize(dlg);
    ShowsPicture(dlg, picture, &larger);
    Screenshot(dlg, L"live_preview_enlarged.png");
    // A double click on its body maximises it. (Under Wine without a window
    // manager the maximised size does not reach the screen, so only the
    // window's state is checked.)
    ::PostMessageW(dlg, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(wr.left + 20, wr.top + 40));
    zoomed = PumpUntil([&] { return ::IsZoomed(dlg) != FALSE; });
    ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  ::SendMessageW(scene, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(inView.x, inView.y));

  ASSERT_EQ(driver.runs, 1) << "the preview opened once";
  EXPECT_TRUE(ownerDisabled) << "modal over the page";
  EXPECT_GE(opened, 0.85) << "the preview shows the scene (" << first.cx << " x " << first.cy << ")";
  EXPECT_TRUE(replaced) << "the next result reached the view";
  EXPECT_GE(kept, 0.85) << "the preview's copy after the view's picture was replaced";
  EXPECT_TRUE(dragHandle);
  EXPECT_LT(resized.cx, first.cx);
  EXPECT_LT(resized.cy, first.cy);
  EXPECT_GE(smaller, 0.85) << "after resizing to " << resized.cx << " x " << resized.cy;
  EXPECT_GT(enlarged.cx, first.cx);
  EXPECT_GT(enlarged.cy, first.cy);
  EXPECT_GE(larger, 0.85) << "after resizing to " << enlarged.cx << " x " << enlarged.cy;
  EXPECT_TRUE(zoomed) << "a double click on the body maximises";

  // Closed: the window is gone and the page takes input again.
  EXPECT_FALSE(::IsWindow(preview));
  EXPECT_TRUE(::IsWindowEnabled(::GetAncestor(scene, GA_ROOT)));
  EXPECT_EQ(Live().SceneView().Copy().width, 320) << "the view shows the newest result";
}

}  // namespace
