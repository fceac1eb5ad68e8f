// The pictures on the camera's memory card: files by their full path
// ("/mnt/sd/20261212/a.jpg"), listed per folder, read one at a time, a
// folder downloaded as one block, and the photo of a pickup request.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simcam/camera.h"

namespace simcam::detail {

class PictureStore {
 public:
  // `path` from the card's root ("/sd/a.jpg" and "sd/a.jpg" are one file).
  void Add(const std::string& path, Bytes bytes) {
    files_[Normal(path)] = std::make_shared<const Bytes>(std::move(bytes));
  }
  void Remove(const std::string& path) { files_.erase(Normal(path)); }
  static std::string Normal(std::string path);
  void Clear() { files_.clear(); }
  void SetPickupPhoto(Bytes photo) { pickup_ = std::move(photo); }

  // Reply bodies of the four requests (the request's 128-byte path field,
  // or the 44-byte pickup request). A picture the card does not have, and a
  // pickup without a photo, are answered with status 1 and nothing more. A download's body is its block followed
  // by the folder's files, given as they are kept (no copy, however large).
  Bytes Listing(const Bytes& request) const;
  Bytes Picture(const Bytes& request) const;
  Bytes Download(const Bytes& request, std::vector<std::shared_ptr<const Bytes>>* files) const;
  Bytes Pickup() const;

 private:
  // Never changed once kept: an answer in progress goes on sending a file
  // that is replaced or removed meanwhile.
  std::map<std::string, std::shared_ptr<const Bytes>> files_;
  Bytes pickup_;
};

}  // namespace simcam::detail
