// An input/output page that reads the camera when its tab is selected and
// writes back what it shows (with its "保存" button, or after every change
// of a list). A save is refused while the page's last read failed: the
// controls then hold nothing the camera said (cleared, or left from an
// earlier read), and writing them would replace the camera's settings with
// values nobody saw.
//
// A page keeps the record it read and builds the record it saves from it,
// laying over it only what the operator changed: a value that no choice
// fits, one of several values one choice stands for, and whatever the page
// does not show go back as the camera gave them.
#pragma once

#include <initializer_list>

#include "config/ConfigPage.h"

class CIoRecordPage : public CConfigPage {
 protected:
  using CConfigPage::CConfigPage;

  // Records the outcome of the page's read (the base's latest-read flag).
  void NoteRead(bool ok) { MarkRead(ok); }
  // True when the last read succeeded; otherwise shows the refusal (status
  // line and message box) and returns false.
  bool SaveAllowed() { return CheckReadBeforeSave(); }
  // The refusal of a save that would write what the camera did not say.
  void RefuseUnreadSave() { CheckReadBeforeSave(false); }

  // Notes what the controls `ids` show now: the page has just filled them
  // from a record read (or saved).
  void NoteShown(std::initializer_list<int> ids) {
    for (int id : ids) ui::Dialog::NoteShown(id);
  }
  using ui::Dialog::NoteShown;
  // True while none of the controls `ids` was changed since it was noted.
  bool Unchanged(std::initializer_list<int> ids) const {
    for (int id : ids)
      if (!ui::Dialog::Unchanged(id)) return false;
    return true;
  }
  using ui::Dialog::Unchanged;
  // `field` takes `shown` once the operator changed control `id`; until
  // then it keeps the value read.
  template <class T, class V>
  void LayOver(int id, T& field, V shown) const {
    if (!Unchanged(id)) field = static_cast<T>(shown);
  }
  // A check box over its field: 1 checked, 0 not, once the operator clicked it.
  template <class T>
  void LayCheck(int id, T& field) const {
    LayOver(id, field, IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0);
  }
  // Shows a check box of a field read (checked for exactly 1) and notes it.
  template <class T>
  void ShowCheck(int id, T value) {
    CheckDlgButton(id, value == 1 ? BST_CHECKED : BST_UNCHECKED);
    ui::Dialog::NoteShown(id);
  }
};
