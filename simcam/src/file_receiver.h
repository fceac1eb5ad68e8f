// The camera's side of the firmware upgrade and of the general file
// transfer: an announcement (the upgrade's file length, or the transfer's
// descriptor text with the file length) followed by the file itself, each on
// a connection of its own and each answered with a status word.
#pragma once

#include <cstdint>
#include <string>

#include "simcam/camera.h"

namespace simcam::detail {

class FileReceiver {
 public:
  // Status word of an announcement: 0 accepted, 4 low memory (the file is
  // still expected), anything else refuses the file.
  uint32_t Announce(uint32_t length, std::string descriptor);
  // Status word of the file: the answer set for it, or 2 (check failed) when
  // nothing was announced or the length differs from the announcement.
  uint32_t Receive(const Bytes& file);

  void SetAnswers(const FileAnswers& answers) { answers_ = answers; }
  FileTransferState State() const { return state_; }

 private:
  FileAnswers answers_;
  FileTransferState state_;
  bool expecting_ = false;
};

}  // namespace simcam::detail
