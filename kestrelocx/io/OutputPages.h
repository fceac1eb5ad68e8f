// Four small input/output pages, each reading one record when its tab is
// selected and writing it back with its "保存" button: the event-to-output
// matrix, the strobe light, the gate-open time and the special plate kinds.
#pragma once

#include "IoPageRules.h"
#include "IoRecordPage.h"
#include "win32ui/Gdi.h"

class CDlgBaseSubOutPut : public CIoRecordPage {
 public:
  CDlgBaseSubOutPut();
  void LoadOutputParam();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void ShowGrid(const OutputGrid& grid) const;
  void OnSave();
};

// The only page of the four with a message hook while shown (Enter and Esc
// stay with the page).
class CledCtl : public CIoRecordPage {
 public:
  CledCtl();
  void LoadLedStrobe();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void ShowInput(const StrobeInput& in) const;
  void OnSave();
  ui::Font m_font;
};

class COpenDoorDelay : public CIoRecordPage {
 public:
  COpenDoorDelay();
  void LoadDoorOpenDelay();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSave();
};

class CSetSpecialPlate : public CIoRecordPage {
 public:
  CSetSpecialPlate();
  void LoadSpecialPlate();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSave();
  ui::Font m_font;
};
