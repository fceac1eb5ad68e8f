// The storage page: state and fill of the camera's memory card and its
// formatting; the PC's picture root (the live page saves under it) with
// today's folders under it, each opened in the shell.
#pragma once

#include "ConfigPage.h"
#include "DevicePageRules.h"
#include "JxLPRSDK.h"

class CDlgBaseSubStorage : public CConfigPage {
 public:
  CDlgBaseSubStorage();

  void LoadTFCardInfo();
  void ResetForNewConnection() override;
  // A root chosen by the user: shown, kept as SavePath (when not empty),
  // today's folders created under it, and the live page's root from now on.
  void SetPictureRoot(const std::wstring& root);
  const DayFolders& Folders() const { return m_folders; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  // Builds today's folders under the root shown and creates the missing ones.
  void MakeDayFolders();
  void OnChooseRoot();
  void OnFormat();
  // Opens `id`'s folder in the shell; false with the shell's result when it failed.
  bool OpenFolder(int id, INT_PTR& shellResult) const;

  LPR_TF_CARD_INFO m_card{};
  DayFolders m_folders;
};
