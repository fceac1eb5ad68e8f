// The report list of the control: columns built from one text, a text and a
// background colour per cell, sorting by a click on a column header (numbers,
// percentages, dates, texts), check-box clicks reported to the parent, and an
// in-place cell editor (switched off unless a page enables it).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "Messages.h"
#include "win32ui/Controls.h"

// The item data of every row: the page's own data first, then the colours
// of each cell.
struct REPORT_ROW_DATA {
  void* pUserData = nullptr;
  std::vector<COLORREF> textColors;
  std::vector<COLORREF> bkColors;
};

class CReportCtrl : public ui::ListView {
 public:
  CReportCtrl();
  ~CReportCtrl() override;

  // "name,width,format;name,width,format;..." (width 100 when missing;
  // format 1 centre, 2 right, else left). True when a column was made.
  BOOL SetColumnHeader(const std::wstring& text);
  int InsertItem(int row, const wchar_t* text);
  // Returns the former row count.
  int DeleteAllItems();
  BOOL SetItemText(int row, int column, const wchar_t* text);
  BOOL SetItemNumber(int row, int column, unsigned int value);
  int GetItemCount() const { return ui::ListView::GetItemCount(); }
  BOOL AllocItemData(int row);
  void FreeItemData(int row);
  void UpdateColumnColors(int column, BOOL insert);
  // Colours of every cell of `row`; a row outside the list means every row.
  void SetItemTextColor(int row, int column, COLORREF color, BOOL redraw = TRUE);
  void SetItemBkColor(int row, int column, COLORREF color, BOOL redraw = TRUE);
  COLORREF GetItemTextColor(int row, int column) const;
  COLORREF GetItemBkColor(int row, int column) const;
  // The page's own data of a row.
  void* GetItemUserData(int row) const;
  BOOL SetItemUserData(int row, void* data);
  BOOL EndEdit(BOOL commit = TRUE);
  BOOL StartEdit(int row, int column);
  void SetEditable(BOOL on) { m_editable = on; }
  int GetSortColumn() const { return m_sortColumn; }
  BOOL IsSortAscending() const { return m_sortAscending; }
  // Sorts as a click on the header of `column` does.
  void SortByColumn(int column);

  BOOL PreTranslateMessage(MSG* msg) override;

  // The comparison of two cells used by the sort (< 0, 0, > 0).
  static int CompareCells(const std::wstring& a, const std::wstring& b);

 protected:
  void PreSubclassWindow() override;
  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnDestroy() override;

 private:
  REPORT_ROW_DATA* RowData(int row) const;
  // Sets every cell's colour of one kind in row `row`, or in every row when
  // `row` is not one of the list's.
  void FillRowColors(int row, std::vector<COLORREF> REPORT_ROW_DATA::*colors, COLORREF color);
  void ResetSort() {
    m_sortColumn = -1;
    m_sortAscending = TRUE;
  }
  void OnMouseButton(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW* cd);
  void FreeAllRows();

  ui::Edit m_edit;
  int m_editable = 0;
  int m_editRow = -1;
  int m_editColumn = -1;
  int m_editFormat = -1;
  int m_selectMode = 1;
  int m_sortColumn = -1;
  BOOL m_sortAscending = TRUE;
  ui::ImageList m_images;
  ui::ImageList m_headerImages;
};
