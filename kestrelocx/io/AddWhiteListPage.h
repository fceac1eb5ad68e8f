// The entry editor: the modal dialog in which one whitelist entry is
// filled in, for a new entry or for a change of a listed one. The entry
// is written only when the user confirms.
#pragma once

#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "ScheduleRules.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CAddWhiteListPage : public ui::Dialog {
 public:
  explicit CAddWhiteListPage(LPR_WHITELIST_ENTRY* entry);

  // A change of an entry read from the camera: the entry given holds it
  // whole, and OK writes back every field whose control the operator left
  // alone as read (a kind or colour no choice fits, flags other than 0/1,
  // the exact validity times, the periods and remark, reserved bytes); only
  // the creation time is taken anew.
  bool m_bFromRead = false;
  // Presets of a change (set before DoModal).
  std::wstring m_strPlate;
  std::wstring m_strRemarkPreset;  // the row's remark: "remark#table" or "remark"
  int m_nEnabled = BST_UNCHECKED, m_nUsePeriods = BST_UNCHECKED, m_nBlacklist = BST_UNCHECKED;
  int m_nKindPreset = -1, m_nColourPreset = -1;
  SYSTEMTIME m_validFrom{}, m_validUntil{};
  // Takes a list cell's date text when it is a date.
  static bool DateFromText(const std::wstring& text, SYSTEMTIME& out);

  // The time tables of the editor (read when it opens).
  std::vector<SCHEDULE_TABLE>& Tables() { return m_tables; }
  static std::wstring ScheduleFilePath();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnOK() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  void FillTableCombo();
  void FillPeriodsFromTable();
  void OnPlateChange();
  void OnRemarkChange();
  void OnSchedule();
  int Box(const std::wstring& text, UINT type = MB_ICONEXCLAMATION) const;
  // True when the operator changed control `id` (always for a new entry).
  bool Changed(int id) const { return !m_bFromRead || !Unchanged(id); }
  // The same for a date picker: another day than it was given.
  bool DayChanged(int id, const SYSTEMTIME& given) const;

  LPR_WHITELIST_ENTRY* m_pEntry;
  std::wstring m_strRemark, m_strTableName;
  int m_nKind = 0, m_nColour = 0;
  std::vector<SCHEDULE_TABLE> m_tables;
  int32_t m_nHeader = 10;
  SYSTEMTIME m_fromGiven{}, m_untilGiven{};  // the days the pickers were given
  // Names of the tables whose periods the operator changed in "时间表":
  // an entry using one of them takes the new periods.
  std::vector<std::wstring> m_editedTables;
  bool m_bUpdating = false;
  ui::Brush m_brushBk;
  ui::ComboBox m_cmbKind, m_cmbColour, m_cmbTable;
  ui::Edit m_edtPlate, m_edtRemark;
  ui::ColorButton m_btnOk, m_btnCancel, m_btnSchedule;
};
