/*
 * Runs the live video window. Once per frame, the library's display thread calls
 * SDKDrawFunCallBack, which copies an overlay record. The user-interface thread rebuilds that
 * record with Publish after every change, under m_overlayLock. The loop is held twice: m_savedPm
 * is the camera's loop in per mille and m_editedPx is the edited loop in window pixels. m_sourcePm
 * and m_cornerMoved decide which corners StoreLoop rebuilds from pixels. Compare tells the owner
 * only when the modified state flips. Attach follows the start of the video and Detach comes
 * before the connection stops; three timers end stray drags, drop stale edits and close the stream
 * selector.
 */
#include "live/InteractViewer.h"

#include <commctrl.h>

#include <cstring>

#include "Settings.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"
#include "../res/resource.h"

// The full-screen view: covers the screen and shows the connection's video.
class CDlgFullScreen : public ui::Dialog {
 public:
  explicit CDlgFullScreen(LPR_HANDLE handle) : ui::Dialog(IDD_FULLSCREEN), m_hHandle(handle) {}

 protected:
  // Stretches the dialog over the whole primary screen, then points the library's video output at
  // it; ShowFullScreen points the output back at the viewer after the dialog closes.
  BOOL OnInitDialog() override {
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW);
    JxLPRClient_SetDisPlayWnd(m_hHandle, m_hWnd);
    return TRUE;
  }
  // A double click anywhere ends the modal loop with IDOK, which returns control to
  // RunFullScreen's caller.
  void OnLButtonDblClk(UINT, POINT) override { EndDialog(IDOK); }

 private:
  LPR_HANDLE m_hHandle;
};

// Blocks until the dialog ends and returns DoModal's result; ShowFullScreen does not look at it.
INT_PTR RunFullScreen(HWND parent, LPR_HANDLE handle) {
  CDlgFullScreen dlg(handle);
  return dlg.DoModal(parent);
}

// Publishing at once fills the overlay record with the default state before any frame can ask for
// it.
InteractViewer::InteractViewer() { Publish(); }

// The draw callback carries this pointer, so it is unregistered before the members go away.
InteractViewer::~InteractViewer() { Detach(); }

void InteractViewer::PreSubclassWindow() {
  // A static control passes the mouse through unless it notifies.
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | SS_NOTIFY);
  // Caches the client size that the hit tests and pixel conversions use.
  ReadClient();
}

void InteractViewer::OnDestroy() {
  // Detaching while the window handle is still valid lets KillTimer reach the timers; Default then
  // runs the window's own destroy handling.
  Detach();
  Default();
}

void InteractViewer::ReadClient() {
  // Without a window the cached rectangle keeps its last value.
  if (m_hWnd) ::GetClientRect(m_hWnd, &m_rcClient);
}

void InteractViewer::Attach(LPR_HANDLE handle, InteractViewerOwner* owner) {
  m_pOwner = owner;
  m_hHandle = handle;
  // The 50 ms poll ends drags whose button release happened outside the window; it is only started
  // when a window exists.
  if (m_hWnd) ::SetTimer(m_hWnd, kViewerTimerMouseCheck, 50, nullptr);
  // m_bRegistered records success, so Detach unregisters only a callback that was actually set;
  // this pointer comes back as the callback's user argument.
  m_bRegistered = JxLPRClient_SetSDKDrawFunCallBack_NEW(handle, &InteractViewer::SDKDrawFunCallBack, this) != 0;
  LPR_TRIGGER_LOOP loop;
  std::memset(&loop, 0, sizeof loop);
  // The record is zeroed first; if the read fails, m_bSecondLine keeps its previous value.
  // Direction 0 sets the second-line flag.
  if (JxLPRClient_GetTriggerLoopEx(handle, &loop)) m_bSecondLine = loop.direction == 0;
  Publish();
}

void InteractViewer::Detach() {
  if (m_bRegistered) {
    // Once this returns the display thread no longer calls into the window.
    JxLPRClient_SetSDKDrawFunCallBack_NEW(m_hHandle, nullptr, nullptr);
    m_bRegistered = false;
  }
  // The window acts on no connection until it is attached again.
  m_hHandle = 0;
  m_bSelectorClosed = true;
  if (m_hWnd) {
    ::KillTimer(m_hWnd, kViewerTimerEditTimeout);
    ::KillTimer(m_hWnd, kViewerTimerMouseCheck);
    ::KillTimer(m_hWnd, kViewerTimerSelector);
  }
}

void InteractViewer::LoadLoop(const LPR_TRIGGER_LOOP& loop, int referenceWidth) {
  ReadClient();
  // The limits depend on the window height, so the client rectangle is read just before.
  m_limits = LoopLimitsFor(m_rcClient.bottom - m_rcClient.top);
  m_savedPm = LoopFromRecord(loop);
  ShowLoop(m_savedPm);
  // The ruler goes back to its initial box every time a loop is loaded.
  m_ruler = kInitialRuler;
  m_nReferenceWidth = referenceWidth;
  // Runs once both m_savedPm and m_editedPx hold the new loop, so a modified signal left over from
  // before is withdrawn when the two match.
  Compare();
  m_labels = StreamLabelsFor(m_rcClient.bottom);
  std::wstring ratio;
  // If the key cannot be read, the stream stays as it was; "D1" gives 2 and any other text gives
  // 4.
  if (ReadProfileText(ConfigIniPath(), kKeyResolutionRatio, 24, ratio)) m_nStream = ratio == L"D1" ? 2 : 4;
  // The hover and selector flags are reset so no label highlight survives the reload.
  m_bLowerHover = false;
  m_bSelectorClosed = true;
  Publish();
}

void InteractViewer::ShowLoop(const LoopPm& pm) {
  m_sourcePm = pm;
  // Per-mille values are scaled by the current client width and height.
  m_editedPx = LoopToPixels(pm, m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top);
  // With no corner marked, StoreLoop writes m_sourcePm unchanged until the mouse moves a corner.
  for (bool& moved : m_cornerMoved) moved = false;
}

void InteractViewer::StoreLoop(LPR_TRIGGER_LOOP& loop) const {
  const int w = m_rcClient.right - m_rcClient.left, h = m_rcClient.bottom - m_rcClient.top;
  // Pixels are coarser than per mille and the window shows values above
  // 1000 at its edge: only a moved corner is rebuilt from them.
  LoopPm pm = LoopToPerMille(m_editedPx, w, h);
  // Unmoved corners take their exact per-mille values from m_sourcePm, so a save without edits
  // writes the source loop back unchanged.
  for (int i = 0; i < 4; ++i) {
    if (m_cornerMoved[i]) continue;
    pm.x[i] = m_sourcePm.x[i];
    pm.y[i] = m_sourcePm.y[i];
  }
  LoopToRecord(pm, loop);
}

void InteractViewer::LoadDefaultLoop(bool fromCamera) {
  // The fixed default stays in place when the camera's default cannot be read.
  LoopPm pm = kFixedDefaultLoop;
  if (fromCamera) {
    LPR_DEF_TRIGGER def;
    std::memset(&def, 0, sizeof def);
    if (JxLPRClient_GetDeftrigger(m_hHandle, &def)) pm = LoopFromRecord(def);
  }
  ReadClient();
  ShowLoop(pm);
  // The default shown counts as modified whenever it differs from m_savedPm.
  Compare();
  Publish();
}

int InteractViewer::SaveLoop(LPR_TRIGGER_LOOP& working, LPR_TRIGGER_LOOP& saved) {
  // The copy lets a rejected set restore the working record.
  const LPR_TRIGGER_LOOP before = working;
  StoreLoop(working);
  // Non-zero means success.
  const int result = JxLPRClient_SetTriggerLoopEx(m_hHandle, &working);
  if (!result) {
    // The camera kept its loop: so does the working copy (a later forced
    // trigger takes it as saved), and the edit stays on screen, modified.
    working = before;
  } else {
    // The camera has the edited loop now: it is the saved one.
    saved = working;
    m_savedPm = LoopFromRecord(working);
    // The edit stays where the operator left it; the next save starts
    // from what the camera now holds.
    m_sourcePm = m_savedPm;
    // With no corner marked any more, a further save takes untouched corners from m_sourcePm,
    // which now holds the camera's loop.
    for (bool& moved : m_cornerMoved) moved = false;
    m_bModifiedSignalled = false;
    // The owner is told directly, so the button turns normal even though Compare below would see
    // no flip.
    if (m_pOwner) m_pOwner->OnLoopModified(false);
    // No edit is pending now, so the 15 s drop timer is cancelled.
    if (m_hWnd) ::KillTimer(m_hWnd, kViewerTimerEditTimeout);
  }
  // After a success this signals true again only if LoopDiffers still finds the pixels apart from
  // the camera's loop; after a failure the modified signal stays.
  Compare();
  Publish();
  return result;
}

int InteractViewer::SaveDefaultLoop(int firmwareVersion, LPR_TRIGGER_LOOP& working, LPR_TRIGGER_LOOP& saved) {
  // Firmware 210 or later reads the camera's default; for example, version 209 uses
  // kFixedDefaultLoop. Either way the loop is saved at once.
  LoadDefaultLoop(firmwareVersion >= 210);
  return SaveLoop(working, saved);
}

// m_editedPx is left as it is; the next Compare measures it against the new saved loop.
void InteractViewer::AdoptSavedLoop(const LPR_TRIGGER_LOOP& loop) {
  m_savedPm = LoopFromRecord(loop);
  // The flag is cleared without notifying the owner.
  m_bModifiedSignalled = false;
  Publish();
}

// OnPaint reads this value: states 1 to 3 paint the waiting text, and any other state leaves
// painting to Default.
void InteractViewer::SetConnectionState(int state) { m_nConnState = state; }

bool InteractViewer::IsLoopModified() const {
  // LoopDiffers receives the pixel loop, the per-mille loop and the cached client size, so it can
  // compare the two forms.
  return LoopDiffers(m_editedPx, m_savedPm, m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top);
}

LoopPx InteractViewer::EditedLoop() const { return m_editedPx; }

void InteractViewer::Compare() {
  // The owner is called only when the state changes; repeated calls with the same result trigger
  // no callback.
  if (IsLoopModified()) {
    if (!m_bModifiedSignalled) {
      m_bModifiedSignalled = true;
      if (m_pOwner) m_pOwner->OnLoopModified(true);
    }
  } else if (m_bModifiedSignalled) {
    // Back where the camera has it: the save button need not ask any more.
    m_bModifiedSignalled = false;
    if (m_pOwner) m_pOwner->OnLoopModified(false);
  }
}

void InteractViewer::ResetMouse() {
  m_bButtonDown = false;
  m_bHoverTracking = true;
  m_bRulerMove = false;
  m_bRulerResize = false;
  // -1 means no corner is being dragged.
  m_nDragCorner = -1;
  m_bLoopMove = false;
}

void InteractViewer::DropEdit() {
  ResetMouse();
  // Restores the saved loop and clears every moved-corner mark.
  ShowLoop(m_savedPm);
  m_bModifiedSignalled = false;
  // The owner always gets false here, even if no modified signal was out, so the button is reset
  // in every case.
  if (m_pOwner) m_pOwner->OnLoopModified(false);
  Compare();
  Publish();
}

void InteractViewer::RestartEditTimer() {
  // SetTimer with the same id replaces the running timer, so each accepted change pushes the drop
  // 15 s further out.
  if (m_hWnd) ::SetTimer(m_hWnd, kViewerTimerEditTimeout, kViewerEditTimeoutMs, nullptr);
}

void InteractViewer::Publish() {
  // Runs on the user-interface thread; the lock keeps the display thread from copying a
  // half-written record.
  std::lock_guard<std::mutex> lock(m_overlayLock);
  OverlayState& s = m_overlayState;
  s.ruler = m_ruler;
  s.referenceWidth = m_nReferenceWidth;
  s.cursorInRuler = m_bCursorInRuler;
  s.rulerResizing = m_bRulerResize;
  s.secondLine = m_bSecondLine;
  s.loop = m_editedPx;
  s.cursorInLoop = m_bCursorInLoop;
  // The modified flag is computed on this thread and stored as a plain value.
  s.modified = IsLoopModified();
  std::memcpy(s.cornerHover, m_cornerHover, sizeof s.cornerHover);
  // The label fields are staged in m_labelNow rather than in the record; FillOverlay moves them in
  // after it has built a frame.
  m_labelNow = {m_nStream, m_bLowerHover, m_bUpperHover, m_bSelectorClosed};
}

void InteractViewer::FillOverlay(LPR_DRAW_OVERLAY* out) {
  std::lock_guard<std::mutex> lock(m_overlayLock);
  // The signal level is atomic and read fresh for every frame, so SetSignalLevel from any thread
  // reaches the next frame without a Publish.
  m_overlayState.signalLevel = m_nSignalLevel.load(std::memory_order_relaxed);
  *out = BuildOverlay(m_overlayState);
  // The stream label reaches the library one frame later.
  m_overlayState.stream = m_labelNow.stream;
  m_overlayState.lowerHover = m_labelNow.lowerHover;
  m_overlayState.upperHover = m_labelNow.upperHover;
  m_overlayState.selectorClosed = m_labelNow.selectorClosed;
}

// Works like FillOverlay but leaves the staged label values in m_labelNow, so taking a snapshot
// does not advance the label.
LPR_DRAW_OVERLAY InteractViewer::CurrentOverlay() {
  std::lock_guard<std::mutex> lock(m_overlayLock);
  m_overlayState.signalLevel = m_nSignalLevel.load(std::memory_order_relaxed);
  return BuildOverlay(m_overlayState);
}

void JXLPR_CALL InteractViewer::SDKDrawFunCallBack(LPR_HANDLE handle, void* user, LPR_DRAW_OVERLAY* overlay) {
  // If any argument is null, the call does nothing and the overlay stays as the library passed it.
  if (!handle || !user || !overlay) return;
  static_cast<InteractViewer*>(user)->FillOverlay(overlay);
}

// ---- Mouse -----------------------------------------------------------------

void InteractViewer::OnLButtonDown(UINT, POINT pt) {
  // Refreshing the client size makes the hit tests below match the window's current size.
  ReadClient();
  m_bButtonDown = true;
  m_bHoverTracking = false;
  m_ptLast = pt;
  // The stream label switches the stream of a connection: without one it
  // does nothing (a switch would open a connection nobody holds).
  const bool streamLabel = m_hHandle > 0;
  // The tests run in priority order: the lower label toggles the selector, the upper label
  // switches stream only while the selector is open, then come corners, the ruler edge, the ruler
  // body and the loop interior. A corner lying inside the ruler is therefore dragged as a corner.
  if (streamLabel && PointInBox(m_labels.lower, pt.x, pt.y)) {
    m_bSelectorClosed = !m_bSelectorClosed;
  } else if (streamLabel && PointInBox(m_labels.upper, pt.x, pt.y) && !m_bSelectorClosed) {
    if (m_pOwner) m_pOwner->SwitchResolution();
  } else if ((m_nDragCorner = HitCorner(m_editedPx, pt.x, pt.y)) >= 0) {
    // dragging that corner
  } else if (OnRulerResizeEdge(m_ruler, pt.x, pt.y)) {
    m_bRulerResize = true;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
  } else if (PointInBox(m_ruler, pt.x, pt.y)) {
    m_bRulerMove = true;
  } else if (PointInLoop(m_editedPx, pt.x, pt.y)) {
    m_bLoopMove = true;
  }
  Publish();
}

void InteractViewer::OnMouseMove(UINT, POINT pt) {
  if (m_bTrackingNeeded) {
    // The hover time is 100 ms; if the request fails, it is retried on the next move.
    TRACKMOUSEEVENT tme = {sizeof tme, TME_HOVER | TME_LEAVE, m_hWnd, 100};
    if (::TrackMouseEvent(&tme)) m_bTrackingNeeded = false;
  }
  const int w = m_rcClient.right - m_rcClient.left, h = m_rcClient.bottom - m_rcClient.top;
  // The delta from the previous move is what ruler moves and whole-loop moves use.
  const int32_t dx = pt.x - m_ptLast.x, dy = pt.y - m_ptLast.y;
  if (m_nDragCorner >= 0) {
    // A rejected position leaves the corner where it was, but m_ptLast still advances.
    if (CornerMoveAllowed(m_editedPx, m_nDragCorner, pt.x, pt.y, w, h, m_limits)) {
      m_editedPx.x[m_nDragCorner] = pt.x;
      m_editedPx.y[m_nDragCorner] = pt.y;
      m_cornerMoved[m_nDragCorner] = true;
      RestartEditTimer();
      Compare();
    }
  } else if (m_bLoopMove) {
    // All four corners move by the same delta or none do; for example, dx 5 and dy 0 adds 5 to
    // each x once LoopMoveAllowed accepts.
    if ((dx || dy) && LoopMoveAllowed(m_editedPx, dx, dy, w, h)) {
      for (int i = 0; i < 4; ++i) {
        m_editedPx.x[i] += dx;
        m_editedPx.y[i] += dy;
        // Every corner is marked as moved, so StoreLoop rebuilds the whole loop from pixels.
        m_cornerMoved[i] = true;
      }
      RestartEditTimer();
      Compare();
    }
  } else if (m_bRulerResize) {
    // Ruler changes neither restart the edit timer nor call Compare, since the ruler is not part
    // of the loop.
    ResizeRuler(m_ruler, pt.x, w);
  } else if (m_bRulerMove) {
    MoveRuler(m_ruler, dx, dy, m_rcClient.right, m_rcClient.bottom);
  }
  m_ptLast = pt;

  m_bCursorInRuler = PointInBox(m_ruler, pt.x, pt.y);
  const int hover = HitCorner(m_editedPx, pt.x, pt.y);
  for (int i = 0; i < 4; ++i) m_cornerHover[i] = i == hover ? 1 : 0;
  // While the button is held, the loop hover flag keeps the value it had when the button was
  // pressed.
  if (!m_bButtonDown) m_bCursorInLoop = PointInLoop(m_editedPx, pt.x, pt.y);

  const bool lower = PointInBox(m_labels.lower, pt.x, pt.y);
  const bool upper = PointInBox(m_labels.upper, pt.x, pt.y);
  // Leaving a hovered label while the selector is open starts the 100 ms check that closes the
  // selector.
  if (!m_bSelectorClosed && ((m_bLowerHover && !lower) || (m_bUpperHover && !upper)))
    ::SetTimer(m_hWnd, kViewerTimerSelector, 100, nullptr);
  m_bLowerHover = lower;
  m_bUpperHover = upper;
  Publish();
}

void InteractViewer::OnLButtonUp(UINT, POINT) {
  ResetMouse();
  Compare();
  Publish();
}

void InteractViewer::OnMouseLeave() {
  POINT pt;
  ::GetCursorPos(&pt);
  ::ScreenToClient(m_hWnd, &pt);
  ReadClient();
  // A leave reported while the cursor is still inside the client rectangle is ignored.
  if (!::PtInRect(&m_rcClient, pt)) {
    // Tracking is requested again on the next mouse move.
    m_bTrackingNeeded = true;
    m_nDragCorner = -1;
    m_bLoopMove = false;
    m_bHoverTracking = true;
    m_bRulerMove = false;
    m_bButtonDown = false;
    Publish();
  }
}

BOOL InteractViewer::OnSetCursor(HWND hwnd, UINT hitTest, UINT message) {
  POINT pt;
  ::GetCursorPos(&pt);
  ::ScreenToClient(m_hWnd, &pt);
  // During a resize the west-east cursor stays even when the pointer has moved off the edge.
  if (m_bRulerResize || OnRulerResizeEdge(m_ruler, pt.x, pt.y)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    return TRUE;
  }
  return ui::Window::OnSetCursor(hwnd, hitTest, message);
}

void InteractViewer::OnLButtonDblClk(UINT, POINT) {
  // Clears any drag started by the first click of the double click.
  ResetMouse();
  ShowFullScreen();
}

void InteractViewer::ShowFullScreen() {
  const LPR_HANDLE handle = m_hHandle;
  InteractViewerOwner* owner = m_pOwner;
  // Static loops are switched off and the draw callback is removed, so the full-screen view gets
  // the plain video; m_bRegistered is cleared to match.
  JxLPRClient_ShowStaticVLoops(handle, 0);
  JxLPRClient_SetSDKDrawFunCallBack_NEW(handle, nullptr, nullptr);
  m_bRegistered = false;
  RunFullScreen(m_hWnd, handle);
  // After the modal loop returns, the display goes back to this window, and Attach registers the
  // callback again and restarts the mouse timer.
  JxLPRClient_SetDisPlayWnd(handle, m_hWnd);
  Attach(handle, owner);
}

bool InteractViewer::OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  // WM_MOUSEHOVER is answered with 0; every other message goes on to normal handling.
  if (msg == WM_MOUSEHOVER) {
    result = 0;
    return true;
  }
  return false;
}

// ---- Timers ----------------------------------------------------------------

void InteractViewer::OnTimer(UINT_PTR id) {
  switch (id) {
    case kViewerTimerEditTimeout:
      ::KillTimer(m_hWnd, kViewerTimerEditTimeout);
      // This is a one-shot timer, so it is killed first. A modified loop goes back to the saved
      // one after 15 s without an accepted change, and an unmodified loop is left alone.
      if (IsLoopModified()) DropEdit();
      break;
    case kViewerTimerMouseCheck:
      // A release outside the window never reached it.
      if ((m_nDragCorner >= 0 || m_bLoopMove || m_bRulerMove || m_bRulerResize) &&
          !(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
        ResetMouse();
        Compare();
        Publish();
      }
      break;
    case kViewerTimerSelector: {
      POINT pt;
      ::GetCursorPos(&pt);
      ::ScreenToClient(m_hWnd, &pt);
      // The selector stays open while the cursor is over either label, and the timer keeps firing
      // until the cursor leaves both.
      if (!PointInBox(m_labels.lower, pt.x, pt.y) && !PointInBox(m_labels.upper, pt.x, pt.y)) {
        ::KillTimer(m_hWnd, kViewerTimerSelector);
        m_bSelectorClosed = true;
        m_bLowerHover = m_bUpperHover = false;
        Publish();
      }
      break;
    }
    default:
      Default();
  }
}

// ---- Painting --------------------------------------------------------------

void InteractViewer::OnPaint() {
  // For states outside 1..3, painting is left to Default.
  if (m_nConnState < 1 || m_nConnState > 3) {
    Default();
    return;
  }
  ui::PaintDC dc(m_hWnd);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  ui::Font font(::CreateFontW(20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"微软雅黑"));
  ui::SelectObjectGuard sel(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(255, 0, 0));
  static const wchar_t kText[] = L"请稍等，连接中...";
  ::TextOutW(dc, rc.right / 2 - 40, rc.bottom / 2, kText, static_cast<int>(wcslen(kText)));
  // Every paint in the waiting state sets the signal level to 6, which the overlay reads on its
  // next frame.
  SetSignalLevel(6);
  ui::Brush bar(::CreateSolidBrush(RGB(187, 187, 178)));
  for (int i = 0; i < 5; ++i) {
    // Five bars from the right edge, each 3 px wide, stepping 5 px left and starting 3 px lower
    // each time: i=0 spans x right-8..right-5 and y top+3..top+18; i=4 starts at x right-28 and y
    // top+15.
    const int x = rc.right - 8 - 5 * i;
    const RECT r = {x, rc.top + 3 + 3 * i, x + 3, rc.top + 18};
    ::FillRect(dc, &r, bar);
  }
}
