// The plate filter page (plates whose results the camera suppresses) and
// the plate remapping page (recognised texts the camera replaces). Each
// keeps its list in a report list and sends the whole list after every
// change; outcomes go to the status line only. While the page's last read
// of the camera's list failed, no change is made or sent: the whole list
// sent would replace every entry on the camera with what the page shows.
// A save sends the record read with the operator's change laid over it.
#pragma once

#include <string>
#include <vector>

#include "IoPageRules.h"
#include "IoRecordPage.h"
#include "ReportCtrl.h"
#include "win32ui/Gdi.h"

class CPlateListPage : public CIoRecordPage {
 public:
  // Empties the list and the selection and clears the switch.
  void ResetForNewConnection() override;

 protected:
  CPlateListPage(UINT templateId, int listId, int deleteId, int clearId, int enableId, int tipId, int tipGroupId);

  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;

  // The texts of column `column` of every row, in list order.
  std::vector<std::wstring> Column(int column) const;
  // The slot of the record read that row `row` shows, -1 for a row added since.
  int SlotOf(int row) const;
  // Appends a row (read from `slot`, or -1 for a new one) and numbers every
  // row from 1.
  void AppendRow(const std::vector<std::wstring>& cells, int slot = -1);
  // Shows the enable word read (checked for exactly 1) and keeps it: a
  // save sends it as read until the operator clicks the box.
  void ShowEnable(int32_t enable);
  // The enable word a save sends.
  int32_t EnableToSave() const;
  // Sends the list `rows` laid over the record read (`read`) with `toSave`
  // and `set` (true on success), and reports it with `prefix`. After a
  // successful save what was sent is what the camera holds.
  template <class Rec, class Row, class Set>
  void SendList(const wchar_t* prefix, Rec& read, const std::vector<Row>& rows,
                bool (*toSave)(const Rec&, int32_t, const std::vector<Row>&, Rec&), Set set) {
    Rec rec;
    const bool asRead = PlateRowsAsRead(read, rows);
    toSave(read, EnableToSave(), rows, rec);
    const bool ok = set(rec);
    if (ok) {
      read = rec;
      if (!asRead) MarkRowsSaved();  // the slots were filled from the list
      m_readEnable = rec.enable;
      NoteShown(m_enableId);
    }
    ReportSave(prefix, ok);
  }
  // After a save that filled the slots from the list: row i stands in slot i.
  void MarkRowsSaved();
  void Renumber();
  void EmptyList();
  void SetSelectedRow(int row);
  // Cleans an edit's plate text as it is typed, keeping the caret.
  void CleanPlateEdit(int id) const;
  // The status text of a save: the prefix and "成功!" or "失败!".
  void ReportSave(const wchar_t* prefix, bool ok) const;
  bool Enabled() const { return IsDlgButtonChecked(m_enableId) == BST_CHECKED; }

  virtual void Save(const wchar_t* prefix) = 0;
  virtual void OnAdd() = 0;
  virtual const wchar_t* DeletePrefix() const = 0;
  virtual const wchar_t* EnablePrefix(bool on) const = 0;
  virtual const wchar_t* Columns() const = 0;
  virtual const wchar_t* TipText() const = 0;
  virtual int AddId() const = 0;

  CReportCtrl m_list;
  int m_selectedRow = -1;

 private:
  void OnDelete();
  void OnClearAll();

  int m_listId, m_deleteId, m_clearId, m_enableId, m_tipId, m_tipGroupId;
  int32_t m_readEnable = 0;
  ui::Font m_font;
};

class CDlgPlateFilter : public CPlateListPage {
 public:
  CDlgPlateFilter();
  void LoadPlateFilter();

 protected:
  bool IsHookedEdit(int id) const override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void Save(const wchar_t* prefix) override;
  void OnAdd() override;
  void ResetForNewConnection() override;
  const wchar_t* DeletePrefix() const override { return L"删除过滤"; }
  const wchar_t* EnablePrefix(bool on) const override { return on ? L"开启过滤" : L"关闭过滤"; }
  const wchar_t* Columns() const override { return L"索引, 60; 过滤车牌, 150"; }
  const wchar_t* TipText() const override;
  int AddId() const override;

 private:
  LPR_PLATE_FILTER m_read{};
};

class CDlgPlatereMap : public CPlateListPage {
 public:
  CDlgPlatereMap();
  void LoadPlatereMap();

 protected:
  bool IsHookedEdit(int id) const override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnShowWindow(BOOL show, UINT status) override;
  void Save(const wchar_t* prefix) override;
  void OnAdd() override;
  void ResetForNewConnection() override;
  const wchar_t* DeletePrefix() const override { return L"删除映射"; }
  const wchar_t* EnablePrefix(bool on) const override { return on ? L"开启车牌映射" : L"关闭车牌映射"; }
  const wchar_t* Columns() const override { return L"索引, 60; 识别结果, 150; 输出结果, 150"; }
  const wchar_t* TipText() const override;
  int AddId() const override;

 private:
  LPR_PLATE_REMAP m_read{};
};
