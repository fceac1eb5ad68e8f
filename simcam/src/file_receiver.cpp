/*
 * Records each announcement and arms a one-shot expectation, so that after an accepting Announce,
 * Receive takes just one file whose size equals the announced length.
 */
#include "file_receiver.h"

namespace simcam::detail {

uint32_t FileReceiver::Announce(uint32_t length, std::string descriptor) {
  ++state_.announcements;
  state_.announced_length = length;
  state_.descriptor = std::move(descriptor);
  const uint32_t status = answers_.announce;
  expecting_ = status == 0 || status == 4;
  return status;
}

uint32_t FileReceiver::Receive(const Bytes& file) {
  ++state_.files;
  if (!expecting_ || file.size() != state_.announced_length) return 2;
  expecting_ = false;
  state_.received = file;
  return answers_.file;
}

}  // namespace simcam::detail
