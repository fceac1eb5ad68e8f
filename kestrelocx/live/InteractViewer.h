// The live page's video window: the library draws the camera's video into
// it and asks it, on every frame, for the overlay (signal bars, plate-size
// ruler, trigger loop with its handles, stream label). The operator edits
// the trigger loop and the ruler with the mouse; the page saves the loop to
// the camera or restores the camera's default through this window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "JxLPRSDK.h"
#include "live/LoopGeometry.h"
#include "win32ui/Window.h"

// Colours of the page's "保存线圈" button: yellow while the edited loop
// differs from the camera's, its normal three colours otherwise.
constexpr COLORREF kSaveLoopModifiedColor = RGB(255, 255, 0);
constexpr COLORREF kSaveLoopNormalColors[3] = {RGB(189, 217, 248), RGB(203, 228, 255), RGB(203, 228, 255)};

// Timers of the video window.
enum : UINT_PTR {
  kViewerTimerEditTimeout = 100,  // one shot, 15 s after the last accepted change
  kViewerTimerMouseCheck = 101,   // 50 ms: a release outside the window ends a drag
  kViewerTimerSelector = 102,     // 100 ms: closes the stream selector
};
constexpr UINT kViewerEditTimeoutMs = 15000;

// What the video window needs from the page that owns it (the live page).
// Called on the user-interface thread only.
class InteractViewerOwner {
 public:
  virtual ~InteractViewerOwner() = default;
  // The edited loop became different from the saved one (true: paint the
  // "保存线圈" button yellow) or the same again / dropped (false: normal
  // colours).
  virtual void OnLoopModified(bool modified) = 0;
  // The operator picked the other stream in the stream label.
  virtual void SwitchResolution() = 0;
};

// Connection states shown by the window while no video covers it.
enum ViewerConnState : int32_t {
  kViewerConnIdle = 0,
  kViewerConnConnecting = 3,  // 1..3: "请稍等，连接中..."
  kViewerConnClosed = 4,
};

class InteractViewer : public ui::Window {
 public:
  InteractViewer();
  ~InteractViewer() override;

  // Binds the window to a connection after the video was started (and
  // after LIVE_SHOW and the full-screen view): starts timer 101, registers
  // the overlay callback and reads the loop's passing direction.
  void Attach(LPR_HANDLE handle, InteractViewerOwner* owner);
  // Unregisters the overlay callback and stops the timers (before the
  // connection is stopped or the window goes away).
  void Detach();

  // Takes the camera's loop (per mille) as the saved loop and shows it;
  // `referenceWidth` is 1920 or 720.
  void LoadLoop(const LPR_TRIGGER_LOOP& loop, int referenceWidth);
  // Writes the edited loop, in per mille, into words 3..10 of `loop`: a
  // corner the operator moved from its window pixels, every other corner
  // exactly as the loop it came from holds it (the camera's loop or the
  // default shown).
  void StoreLoop(LPR_TRIGGER_LOOP& loop) const;
  // Shows a default loop as the edited loop: the camera's own default when
  // `fromCamera` is set and it can be read, else the fixed default.
  void LoadDefaultLoop(bool fromCamera);

  // The page's "保存线圈": stores the edited loop into `working` and sets it
  // on the camera. On success `saved` := `working`, the loop counts as saved
  // and the button gets its normal colours; on failure the edit stays
  // modified. Returns the library's result (non-zero = success).
  int SaveLoop(LPR_TRIGGER_LOOP& working, LPR_TRIGGER_LOOP& saved);
  // The page's "默认线圈": the fixed default below firmware 210, else the
  // camera's default, then SaveLoop.
  int SaveDefaultLoop(int firmwareVersion, LPR_TRIGGER_LOOP& working, LPR_TRIGGER_LOOP& saved);
  // A successful forced trigger took the working loop as saved.
  void ClearModifiedSignalled() { m_bModifiedSignalled = false; }
  // Takes `loop` as the saved loop without touching the edit (after a
  // successful forced trigger).
  void AdoptSavedLoop(const LPR_TRIGGER_LOOP& loop);

  // Any thread (the page's signal callback runs on the library's thread).
  void SetSignalLevel(int level) { m_nSignalLevel.store(level, std::memory_order_relaxed); }
  int SignalLevel() const { return m_nSignalLevel.load(std::memory_order_relaxed); }
  void SetConnectionState(int state);
  int ConnectionState() const { return m_nConnState; }

  bool IsLoopModified() const;
  bool ModifiedSignalled() const { return m_bModifiedSignalled; }
  LPR_HANDLE Handle() const { return m_hHandle; }
  // The edited loop in window pixels and the saved loop in per mille.
  LoopPx EditedLoop() const;
  const LoopPm& SavedLoop() const { return m_savedPm; }
  // A snapshot of the overlay as the next frame would get it.
  LPR_DRAW_OVERLAY CurrentOverlay();

  // LPR_SDKDrawFunCallBack: the library's display thread, once per frame.
  static void JXLPR_CALL SDKDrawFunCallBack(LPR_HANDLE handle, void* user, LPR_DRAW_OVERLAY* overlay);

 protected:
  void PreSubclassWindow() override;
  void OnDestroy() override;
  void OnPaint() override;
  void OnTimer(UINT_PTR id) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  void OnLButtonDblClk(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  BOOL OnSetCursor(HWND hwnd, UINT hitTest, UINT message) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void ReadClient();
  void Compare();
  void ResetMouse();
  void DropEdit();
  // The edited loop becomes `pm` shown in the window, no corner moved yet.
  void ShowLoop(const LoopPm& pm);
  void RestartEditTimer();
  // Rebuilds the record the display thread copies from the editing state.
  void Publish();
  void FillOverlay(LPR_DRAW_OVERLAY* out);
  void ShowFullScreen();

  InteractViewerOwner* m_pOwner = nullptr;
  LPR_HANDLE m_hHandle = 0;
  int32_t m_nConnState = kViewerConnIdle;
  RECT m_rcClient{};
  LoopPm m_savedPm{};
  bool m_bModifiedSignalled = false;
  std::atomic<int> m_nSignalLevel{0};

  // Mouse state.
  bool m_bButtonDown = false;
  bool m_bHoverTracking = true;
  bool m_bRulerMove = false;
  bool m_bRulerResize = false;
  int m_nDragCorner = -1;  // the corner being dragged, -1 none
  bool m_bLoopMove = false;
  bool m_bTrackingNeeded = true;
  POINT m_ptLast{};
  int m_nReferenceWidth = 1920;

  // Stream label.
  StreamLabels m_labels{};
  int32_t m_nStream = 4;
  bool m_bLowerHover = false;
  bool m_bUpperHover = false;
  bool m_bSelectorClosed = true;

  // Ruler and hover state.
  BoxPx m_ruler = kInitialRuler;
  bool m_bCursorInRuler = false;
  bool m_bCursorInLoop = false;
  uint8_t m_cornerHover[4] = {};
  bool m_bSecondLine = false;
  LoopPx m_editedPx{};
  // The loop in per mille the edit started from, and the corners the
  // operator moved since (dragged alone or with the whole loop).
  LoopPm m_sourcePm{};
  bool m_cornerMoved[4] = {};
  LoopLimits m_limits{};

  // What the display thread reads: the record of the next frame, rebuilt by
  // the user-interface thread after every change, copied under the lock.
  std::mutex m_overlayLock;
  OverlayState m_overlayState{};
  struct LabelState {
    int32_t stream;
    bool lowerHover, upperHover, selectorClosed;
  } m_labelNow{4, false, false, true};
  bool m_bRegistered = false;
};

// The full-screen view of a connection's video (template 274): covers the
// screen, takes the display over, closes on a double click.
class CDlgFullScreen;
// Runs the full-screen view modally over `parent` for `handle`.
INT_PTR RunFullScreen(HWND parent, LPR_HANDLE handle);
