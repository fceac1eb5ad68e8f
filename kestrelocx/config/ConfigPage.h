// The common part of every configuration page: the page look and key filter
// (ui::Page), the page's own copy of the device record, the model test, the
// buttons in the control's colours, the outcome of a save in the status
// line and in a message box, and the rule that a page writes back nothing
// it could not read.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "MainWindowPage.h"
#include "TextHelpers.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Dialog.h"

// The two texts of each outcome of a save: the status line's and the
// message box's. The success box has the caption "提示" and MB_OK.
struct SaveOutcome {
  const wchar_t* okStatus;
  const wchar_t* okBox;
  const wchar_t* failStatus;
  const wchar_t* failBox;
  const wchar_t* failCaption = L"提示";
  UINT failIcon = MB_ICONEXCLAMATION;
};

// A save builds its record from the record the page read and lays over it
// only what the operator changed: `field` takes `shown`, the value of what
// the controls `ids` show, when any of them no longer shows what the read
// gave it (Dialog::Unchanged). So a value no choice fits, one of several
// values one choice stands for, and whatever the page cannot show go back
// as read.
template <class T, class U>
void LayOver(const ui::Dialog& page, std::initializer_list<int> ids, T& field, const U& shown) {
  for (int id : ids) {
    if (!page.Unchanged(id)) {
      field = static_cast<T>(shown);
      return;
    }
  }
}
// The same for a text field of fixed size, copied whole.
template <size_t N>
void LayOver(const ui::Dialog& page, std::initializer_list<int> ids, char (&field)[N], const char (&shown)[N]) {
  for (int id : ids) {
    if (!page.Unchanged(id)) {
      std::memcpy(field, shown, N);
      return;
    }
  }
}
// A control of a page and the field of a record it shows: `size` bytes at
// `offset`. KEPT_FIELD(id, record type, member) names one.
struct ControlField {
  int id;
  size_t offset;
  size_t size;
};
#define KEPT_FIELD(id, Rec, member) ControlField{(id), offsetof(Rec, member), sizeof(Rec::member)}

// Shown when a save is asked for before the page's settings were read.
extern const wchar_t kUnreadSaveRefused[];

class CConfigPage : public ui::Page, public CMainWindowPage {
 public:
  explicit CConfigPage(UINT templateId, Hook hook = Hook::WhileShown);

  // The connection handle: the first argument of every library call.
  int Handle() const { return m_DeviceInfo.handle; }
  // The model name text equals `code` as a whole (case-sensitive).
  bool ModelIs(const char* code) const;
  // The latest read of the page's settings succeeded.
  bool HasRead() const { return m_bRead; }
  // The main window hands over a new connection: the page forgets the
  // camera it read (its record and read state, and what a page keeps of a
  // read: lists, selections, records), so that nothing read from one camera
  // is ever written to another, and empties the controls a read filled, so
  // that none shows it either. It reads the new camera when next shown.
  virtual void ResetForNewConnection();

 protected:
  // Records the result of each read of the page: a save writes back only
  // what the latest read brought. A failed read (a camera that does not
  // answer, or another camera after a new login) leaves the controls with
  // the values of an earlier read, which are not this camera's.
  void MarkRead(bool ok) { m_bRead = ok; }
  // Refuses a save while the latest read failed (status line and message
  // box); true when the save may go on.
  bool CheckReadBeforeSave();
  // The same for a page that reads its settings in groups: `read` tells
  // whether the latest read of the saved group succeeded.
  bool CheckReadBeforeSave(bool read);
  // Refuses a save when one of `texts` has a character the camera's code
  // page cannot store (status line and message box kTextWithoutAnsiForm):
  // the text would go out cut or empty. True when the save may go on.
  bool CheckTextsStorable(std::initializer_list<const std::wstring*> texts);

  // A save sends the record the page read, with the fields the operator
  // changed laid over it: `read` is the latest read of the record, `shown`
  // the record built from what the controls show; each field of `fields`
  // whose control no longer shows what it showed when the read filled it
  // (Unchanged false) is taken from `shown`, everything else from `read`.
  // So a value no choice fits, one of several values one choice stands for
  // and bytes no control shows go back as read until the operator changes
  // their control.
  template <class Rec>
  Rec LayOverRead(const Rec& read, const Rec& shown, std::initializer_list<ControlField> fields) const {
    static_assert(std::is_trivially_copyable<Rec>::value, "a camera record");
    Rec out = read;
    for (const ControlField& f : fields)
      if (!Unchanged(f.id) && f.offset + f.size <= sizeof(Rec))
        std::memcpy(reinterpret_cast<char*>(&out) + f.offset, reinterpret_cast<const char*>(&shown) + f.offset, f.size);
    return out;
  }
  // Empties what the controls `ids` show (after a new connection): edits
  // and address fields blank, lists without a selection, check boxes and
  // radio buttons clear, sliders at their lowest, list views without rows
  // (ui::Dialog::EmptyControl). The values of the camera before are not
  // this camera's, also where this camera's read fails. The base's
  // ResetForNewConnection empties every control a read filled and noted;
  // a page empties here what it fills without noting it.
  void EmptyControls(std::initializer_list<int> ids) const;
  // Notes what the controls `ids` show now: a read filled them.
  void NoteShown(std::initializer_list<int> ids);
  using ui::Dialog::NoteShown;

  // The control's colours for the buttons `ids` (bound on first use).
  void ColorButtons(std::initializer_list<int> ids);
  // Gives the inside of the page's group boxes the page background.
  void PlainGroupBoxes() const;

  // The status line of the main window.
  void Status(const std::wstring& text) const;
  // A message box owned by the page.
  int Box(const std::wstring& text, const wchar_t* caption = L"提示", UINT type = MB_OK) const;
  // Both texts of the save's outcome.
  void Report(bool ok, const SaveOutcome& texts) const;

 private:
  bool m_bRead = false;
  std::vector<std::unique_ptr<ui::ColorButton>> m_buttons;
};
