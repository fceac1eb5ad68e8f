#include "picture_store.h"

#include <cstring>
#include <set>

#include "bytes.h"

namespace simcam::detail {
namespace {

// The text of a request's path field, up to its first zero, without
// leading and trailing slashes: "/" is the card's root (the empty path),
// "A", "/A" and "A/B/" name folders below it.
std::string PathOf(const Bytes& request) {
  size_t n = 0;
  while (n < request.size() && request[n] != 0) ++n;
  return PictureStore::Normal(std::string(request.begin(), request.begin() + long(n)));
}

// The prefix of everything inside `folder` (normalised).
std::string Inside(const std::string& folder) { return folder.empty() ? folder : folder + "/"; }

void AppendU32(Bytes& out, uint32_t value) {
  const size_t n = out.size();
  out.resize(n + 4);
  PutU32(out.data() + n, value);
}

void Head(Bytes& out, uint32_t status, uint32_t value) {
  AppendU32(out, status);
  AppendU32(out, value);
  AppendU32(out, 0);
}

}  // namespace

std::string PictureStore::Normal(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t lead = 0;
  while (lead < path.size() && path[lead] == '/') ++lead;
  return path.substr(lead);
}

Bytes PictureStore::Listing(const Bytes& request) const {
  const std::string folder = Inside(PathOf(request));
  std::map<std::string, int32_t> children;  // name -> kind
  for (const auto& [path, bytes] : files_) {
    if (path.compare(0, folder.size(), folder) != 0) continue;
    const std::string rest = path.substr(folder.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
      children[rest] = 1;
    else
      children.emplace(rest.substr(0, slash), 0);
  }
  Bytes out;
  Head(out, children.empty() ? 1 : 0, uint32_t(children.size()));
  for (const auto& [name, kind] : children) {
    AppendU32(out, uint32_t(kind));
    Bytes field(64, 0);
    std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 63));
    out.insert(out.end(), field.begin(), field.end());
  }
  return out;
}

Bytes PictureStore::Picture(const Bytes& request) const {
  Bytes out;
  auto it = files_.find(PathOf(request));
  if (it == files_.end()) {
    Head(out, 1, 0);
    return out;
  }
  const Bytes& file = *it->second;
  Head(out, 0, uint32_t(file.size()));
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// The block: u32 0, u32 length, 132 bytes; then every file of the folder
// and below, one after the other in path order.
Bytes PictureStore::Download(const Bytes& request, std::vector<std::shared_ptr<const Bytes>>* files) const {
  const std::string folder = Inside(PathOf(request));
  size_t length = 0;
  files->clear();
  for (const auto& [path, bytes] : files_) {
    if (path.compare(0, folder.size(), folder) != 0) continue;
    length += bytes->size();
    files->push_back(bytes);
  }
  Bytes block;
  AppendU32(block, 0);
  AppendU32(block, uint32_t(length));
  block.resize(140, 0);
  return block;
}

Bytes PictureStore::Pickup() const {
  Bytes out;
  Head(out, pickup_.empty() ? 1 : 0, uint32_t(pickup_.size() + 12));
  out.insert(out.end(), pickup_.begin(), pickup_.end());
  return out;
}

}  // namespace simcam::detail
