// An input/output page that reads the camera when its tab is selected and
// writes back what it shows (with its "保存" button, or after every change
// of a list). A save is refused while the page's last read failed: the
// controls then hold nothing the camera said (cleared, or left from an
// earlier read), and writing them would replace the camera's settings with
// values nobody saw.
#pragma once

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
};
