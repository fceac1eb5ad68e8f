// The users page: the administrator "admin" and up to three further
// accounts. A new account or password is typed into two masked fields
// (the page keeps the typed text, which follows every edit of a field; the
// fields show "・"; undo is refused in them); every change writes the whole account record back.
// The login user "admin" changes every account; any other login user only
// its own. The record is sent only when the
// last read of the accounts succeeded, so that accounts the page could not
// read are never overwritten.
#pragma once

#include "ConfigPage.h"
#include "ServerPageRules.h"
#include "win32ui/Controls.h"

class CUserManage : public CConfigPage {
 public:
  CUserManage();

  // Reads the accounts (on every selection of the tab).
  void LoadUserLoadInfo();
  // Forgets the accounts read and the name and passwords typed.
  void ResetForNewConnection() override;
  const UserRows& Rows() const { return m_rows; }
  // The login user of this page's session, as the device record carries it.
  std::wstring LoginUser() const;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  // The edit of a masked field: it keeps its selection from just before
  // each message it is given, which tells what an edit replaced, and it
  // refuses undo, which would put back masks as if they had been typed.
  class MaskedEdit : public ui::Edit {
   public:
    EditSelection Before() const { return m_before; }
    // How the last change came: the whole text set from outside, or put in
    // by the operator.
    MaskedInput Input() const { return m_input; }
    // The page has set the selection after a change: a further change in
    // the same message starts from it.
    void SelectionSet(size_t caret) { m_before = EditSelection{caret, caret}; }

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

   private:
    EditSelection m_before;
    MaskedInput m_input = MaskedInput::Typed;
    int m_depth = 0;  // messages of the edit being handled
  };
  // One of the two masked password fields.
  struct MaskedField {
    int id = 0, hintId = 0;
    MaskedEdit edit;
    std::wstring hidden;
    HKL previousLayout = nullptr;
    bool updating = false;
  };
  MaskedField* FieldOf(int id);
  void OnFieldChange(MaskedField& f);
  void OnFieldFocus(MaskedField& f, bool gained);
  void ShowCapsHint(const MaskedField& f);
  void ClearPasswordFields();

  void OnEditRow(int row);
  void OnDeleteRow(int row);
  void OnSave();
  void Send();
  // The rows into the table: names, and each row's buttons shown while it is in use.
  void ShowRows();
  bool AccountsRead();

  UserRows m_rows;
  MaskedField m_password, m_confirm;
  bool m_accountsRead = false;  // the last read succeeded
};
