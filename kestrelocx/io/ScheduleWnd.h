// The time-table grid: seven rows of 96 quarter hours on which a weekly
// time table is painted by dragging the mouse along a row.
#pragma once

#include <string>

#include "ScheduleRules.h"
#include "win32ui/Controls.h"
#include "win32ui/Gdi.h"
#include "win32ui/Window.h"

class CScheduleWnd : public ui::Window {
 public:
  CScheduleWnd();
  // A visible child of `parent` at `rc`, initialised.
  bool Create(HWND parent, const RECT& rc);

  // The table being edited (the dialog copies tables in and out).
  SCHEDULE_TABLE m_table;
  // Forgets the row of a drag (after the dialog replaced the table).
  void ResetCurrentRow() { m_nCurRow = -1; }
  const sched::Grid& Geometry() const { return m_grid; }
  const std::wstring& TipText() const { return m_strTip; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC dc) override { return TRUE; }
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;

 private:
  void Initialise();
  RECT CellRect(int row, int col) const;

  sched::Grid m_grid;
  std::wstring m_dayLabels[7];
  int m_nCurRow = -1, m_nStartCol = -1, m_nCurCol = -1, m_nLowCol = -1, m_nHighCol = -1;
  bool m_bDragging = false, m_bErase = false;
  RECT m_rcRepaint{};
  std::wstring m_strTip;
  ui::ToolTip m_tip;
  ui::Font m_fontDay, m_fontHour;
};
