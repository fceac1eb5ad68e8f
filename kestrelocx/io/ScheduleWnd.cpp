/*
 * Paints a time table as seven day rows of 96 quarter-hour cells and lets the mouse select or
 * clear a run of cells in one row by dragging. Create registers the class and then calls
 * Initialise, which lays out sched::Grid from the client rectangle; hit tests depend on that
 * layout. m_table is the edited copy that CScheduleConfig fills and reads back. Button-down starts
 * a drag, moves widen the repaint rectangle and show a preview, and button-up applies the drag
 * through sched::ApplyDrag. Without a drag, mouse moves update the tooltip with the span of the
 * run under the cursor.
 */
#include "ScheduleWnd.h"

#include <cstring>

#include "res/IoPages.h"
#include "win32ui/Common.h"

namespace {

constexpr COLORREF kSelectedCell = RGB(67, 88, 232);
constexpr COLORREF kFreeCell = RGB(236, 233, 216);
constexpr COLORREF kDragCell = RGB(143, 183, 245);

HFONT ArialFont(int height) {
  return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Arial");
}

}  // namespace

CScheduleWnd::CScheduleWnd() { std::memset(&m_table, 0, sizeof(m_table)); }

bool CScheduleWnd::Create(HWND parent, const RECT& rc) {
  const wchar_t* cls = ui::Window::RegisterClass(L"KestrelOcx.ScheduleWnd", CS_DBLCLKS);
  if (!CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE, rc, parent, 0)) return false;
  Initialise();
  return true;
}

void CScheduleWnd::Initialise() {
  const RECT rc = GetClientRect();
  m_tip.Create(m_hWnd);
  m_tip.Activate(TRUE);
  m_tip.SetMaxTipWidth(600);
  m_tip.AddTool(m_hWnd, L"");
  m_tip.SetDelayTime(TTDT_AUTOPOP, 500);
  for (int i = 0; i < 7; ++i) m_dayLabels[i] = ui::LoadStringResource(IDS_SCHEDULE_DAY0 + i);
  // Day labels and slots are reset here, so a table shown before Create is cleared.
  for (int d = 0; d < 7; ++d) m_table.days[d] = d;
  std::memset(m_table.slots, 0, sizeof(m_table.slots));
  m_fontDay.Reset(ArialFont(15));
  m_fontHour.Reset(ArialFont(13));
  // The layout is computed once from the client size at creation.
  m_grid.Layout(rc.left, rc.top, rc.right, rc.bottom);
  Invalidate(FALSE);
}

BOOL CScheduleWnd::PreTranslateMessage(MSG* msg) {
  // The tooltip receives mouse messages only through this relay.
  if (m_tip.m_hWnd) m_tip.RelayEvent(msg);
  return ui::Window::PreTranslateMessage(msg);
}

RECT CScheduleWnd::CellRect(int row, int col) const {
  const int y = m_grid.RowY(row);
  // This band is the one HitCell tests, so clicks land on painted cells.
  return RECT{m_grid.X0() + col * m_grid.cellW, y + 2, m_grid.X0() + (col + 1) * m_grid.cellW, y + 14};
}

void CScheduleWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  const RECT client = GetClientRect();
  ::FillRect(dc, &client, reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetBkMode(dc, TRANSPARENT);
  ui::Brush selected = ui::SolidBrush(kSelectedCell), free = ui::SolidBrush(kFreeCell),
            drag = ui::SolidBrush(kDragCell);
  const int w = m_grid.cellW, x0 = m_grid.X0();
  for (int i = 0; i < 7; ++i) {
    const int y = m_grid.RowY(i);
    HGDIOBJ old = ::SelectObject(dc, m_fontDay.Get());
    ::TextOutW(dc, m_grid.labelX, y, m_dayLabels[i].c_str(), static_cast<int>(m_dayLabels[i].size()));
    // The preview spans the start column and the current column in either order and colours them
    // the same for select and erase.
    const int lo = m_nStartCol < m_nCurCol ? m_nStartCol : m_nCurCol;
    const int hi = m_nStartCol < m_nCurCol ? m_nCurCol : m_nStartCol;
    for (int j = 0; j < sched::kSlotsPerDay; ++j) {
      RECT cell = CellRect(i, j);
      HBRUSH b = m_table.slots[i][j] == sched::kSelected ? selected.Get() : free.Get();
      if (m_bDragging && i == m_nCurRow && j >= lo && j <= hi) b = drag.Get();
      ::FillRect(dc, &cell, b);
    }
    for (int j = 0; j <= sched::kSlotsPerDay; ++j) {
      // Every fourth line marks an hour and runs the full 16 px height; quarter lines stay within
      // the cell band.
      const bool hour = j % 4 == 0;
      ::MoveToEx(dc, x0 + j * w, hour ? y : y + 2, nullptr);
      ::LineTo(dc, x0 + j * w, hour ? y + 16 : y + 14);
    }
    ::SelectObject(dc, m_fontHour.Get());
    static const wchar_t* const kHours[] = {L"0:00", L"6:00", L"12:00", L"18:00", L"24:00"};
    for (int k = 0; k < 5; ++k) {
      // Labels fall every 24 cells, which is six hours.
      const int x = m_grid.labelX + k * 24 * w + 72 - (k == 3 ? 5 : 0);
      ::TextOutW(dc, x, y - 15, kHours[k], static_cast<int>(wcslen(kHours[k])));
    }
    ::SelectObject(dc, old);
  }
  ::EndPaint(m_hWnd, &ps);
}

void CScheduleWnd::OnLButtonDown(UINT flags, POINT pt) {
  int row = -1, col = -1;
  if (!m_grid.HitCell(pt.x, pt.y, row, col)) return;
  m_nCurRow = row;
  m_nStartCol = m_nCurCol = m_nLowCol = m_nHighCol = col;
  m_rcRepaint = CellRect(row, col);
  // A drag starting on a selected cell clears the range; otherwise it selects it.
  m_bErase = m_table.slots[row][col] == sched::kSelected;
  m_bDragging = true;
  ::InvalidateRect(m_hWnd, &m_rcRepaint, FALSE);
  ::SetCapture(m_hWnd);
}

void CScheduleWnd::OnMouseMove(UINT flags, POINT pt) {
  if (!m_bDragging) {
    int row = -1, col = -1;
    if (!m_grid.HitCell(pt.x, pt.y, row, col)) return;
    m_strTip = sched::RunTip(m_table, row, col);
    m_tip.UpdateTipText(m_hWnd, m_strTip.c_str());
    return;
  }
  const int col = m_grid.DragColumn(pt.x);
  m_nCurCol = col;
  // The repaint rectangle only grows, so cells the preview has left are still redrawn in their
  // table colour when the drag shrinks back.
  if (col < m_nStartCol && col < m_nLowCol) {
    m_nLowCol = col;
    m_rcRepaint.left = CellRect(m_nCurRow, col).left;
  } else if (col >= m_nStartCol && col > m_nHighCol) {
    m_nHighCol = col;
    m_rcRepaint.right = CellRect(m_nCurRow, col).right;
  }
  ::InvalidateRect(m_hWnd, &m_rcRepaint, FALSE);
}

void CScheduleWnd::OnLButtonUp(UINT flags, POINT pt) {
  // A button-up without a drag started here, such as a click outside the cells, changes nothing.
  if (!m_bDragging || m_nStartCol < 0) return;
  m_nCurCol = m_grid.DragColumn(pt.x);
  sched::ApplyDrag(m_table, m_nCurRow, m_nStartCol, m_nCurCol, m_bErase);
  m_bDragging = false;
  // The whole row may have changed: repaint it.
  m_rcRepaint.left = m_grid.X0();
  m_rcRepaint.right = m_grid.X0() + sched::kSlotsPerDay * m_grid.cellW;
  ::InvalidateRect(m_hWnd, &m_rcRepaint, FALSE);
  ::ReleaseCapture();
}
