// An owner-drawn push button with a background and a text colour for each of
// its states (cursor over it, cursor away, focused), optional icons for the
// two cursor states, and a flat look.
#pragma once

#include <windows.h>

#include "win32ui/Window.h"

namespace ui {

class ColorButton : public Window {
 public:
  enum ColorIndex { BkIn = 0, FgIn, BkOut, FgOut, BkFocus, FgFocus, ColorCount };

  ColorButton();

  void SetColor(ColorIndex which, COLORREF color, bool repaint = true);
  COLORREF GetColor(ColorIndex which) const { return m_colors[which]; }
  // Back to the system colours.
  void SetDefaultColors(bool repaint = true);
  // Icons shown with the cursor over the button and away from it (not
  // owned; null `out` uses `in` for both states).
  void SetIcon(HICON in, HICON out = nullptr);
  // Icons from the resources of the calling module (owned by the button).
  void SetIcon(UINT idIn, UINT idOut, int cx = 0, int cy = 0);
  void SetFlat(bool flat = true, bool repaint = true);
  void DrawBorder(bool draw = true, bool repaint = true);
  // A disabled button keeps its colours instead of greying its text.
  void SetKeepColorsWhenDisabled(bool keep) { m_keepColorsDisabled = keep; }

  bool IsHovering() const { return m_hover; }
  // The colour pair the next paint uses: {background, text}.
  void CurrentColors(COLORREF& bk, COLORREF& fg) const;

 protected:
  // Binding to a button makes it owner-drawn.
  void PreSubclassWindow() override;
  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  void OnKillFocus(HWND newFocus) override;
  void PostNcDestroy() override;

 private:
  void Draw(const DRAWITEMSTRUCT& dis);
  void ReleaseOwnedIcons();

  COLORREF m_colors[ColorCount];
  HICON m_iconIn = nullptr;
  HICON m_iconOut = nullptr;
  bool m_ownsIcons = false;
  int m_iconCx = 0;
  int m_iconCy = 0;
  bool m_flat = true;
  bool m_border = true;
  bool m_hover = false;
  bool m_tracking = false;
  bool m_default = false;
  bool m_keepColorsDisabled = false;
};

}  // namespace ui
