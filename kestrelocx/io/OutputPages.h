// Four small input/output pages, each reading one record when its tab is
// selected and writing it back with its "保存" button: the event-to-output
// matrix, the strobe light, the gate-open time and the special plate kinds.
// Each keeps the record it read and saves it with the operator's changes
// laid over it.
#pragma once

#include "IoPageRules.h"
#include "IoRecordPage.h"
#include "win32ui/Gdi.h"

class CDlgBaseSubOutPut : public CIoRecordPage {
 public:
  CDlgBaseSubOutPut();
  void LoadOutputParam();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void ShowGrid(const OutputGrid& grid);
  void OnSave();
  LPR_OUTPUT_PARAM m_read{};
};

// The only page of the four with a message hook while shown (Enter and Esc
// stay with the page).
class CledCtl : public CIoRecordPage {
 public:
  CledCtl();
  void LoadLedStrobe();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void ShowInput(const StrobeInput& in);
  void OnSave();
  LPR_LED_STROBE m_read{};
  ui::Font m_font;
};

class COpenDoorDelay : public CIoRecordPage {
 public:
  COpenDoorDelay();
  void LoadDoorOpenDelay();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSave();
  int32_t m_read = 0;
};

class CSetSpecialPlate : public CIoRecordPage {
 public:
  CSetSpecialPlate();
  void LoadSpecialPlate();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSave();
  LPR_SPECIAL_PLATE m_read{};
  ui::Font m_font;
};
