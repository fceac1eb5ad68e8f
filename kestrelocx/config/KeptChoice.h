// A camera setting that a page shows as one of a few choices: the items of
// a drop list, a pair of check boxes, a set of radio buttons. A value read
// that no choice fits is shown with no choice and written back as it was
// read until the operator picks a choice, so that a save never writes the
// choice the page still showed from an earlier read or another camera.
#pragma once

#include <cstdint>

class KeptChoice {
 public:
  // A value read from the camera and the choice that shows it (-1 when no
  // choice fits it). Returns `choice`, for the control to show.
  int Read(int32_t value, int choice) {
    m_value = value;
    m_kept = choice < 0;
    return choice;
  }
  // The operator picked a choice (check boxes, radio buttons): from now on
  // the save writes what the controls show.
  void Pick() { m_kept = false; }
  // The value read goes back as it was.
  bool Kept() const { return m_kept; }
  // What a save writes: the value read while it is kept, else `chosen`,
  // the value of the choice shown.
  int32_t ToWrite(int32_t chosen) const { return m_kept ? m_value : chosen; }
  // The same for a drop list showing item `selection` (-1: none), which
  // stands for `chosen`: the operator cannot take a drop list back to no
  // item, so an item selected is a choice picked.
  int32_t ToWrite(int selection, int32_t chosen) const { return selection >= 0 ? chosen : ToWrite(chosen); }

 private:
  int32_t m_value = 0;
  bool m_kept = false;
};
