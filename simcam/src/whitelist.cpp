#include "whitelist.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bytes.h"

namespace simcam::detail {
namespace {

constexpr size_t kPlateOffset = 8;
constexpr size_t kPlateSize = 16;

std::string PlateOf(const Bytes& entry) { return FieldText(entry.data() + kPlateOffset, kPlateSize); }

}  // namespace

std::vector<Bytes>::iterator Whitelist::FindPlate(const std::string& plate) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Bytes& e) { return PlateOf(e) == plate; });
}

Bytes Whitelist::Add(const uint8_t* entry) {
  Bytes stored(entry, entry + kWhitelistEntrySize);
  auto existing = FindPlate(PlateOf(stored));
  if (existing != entries_.end()) {
    std::memcpy(stored.data(), existing->data(), 8);  // keeps its index
    *existing = stored;
  } else {
    PutI64(stored.data(), next_index_++);
    entries_.push_back(stored);
  }
  return stored;
}

uint32_t Whitelist::AddBatch(const uint8_t* body, size_t length) {
  if (length != kWhitelistBatchSize) return 1;
  int32_t count = GetI32(body);
  if (count < 1 || count > int32_t(kWhitelistPerPage)) return 1;
  for (int32_t i = 0; i < count; ++i) Add(body + 8 + size_t(i) * kWhitelistEntrySize);
  return 0;
}

bool Whitelist::Modify(const uint8_t* entry) {
  int64_t index = GetI64(entry);
  for (Bytes& e : entries_) {
    if (GetI64(e.data()) == index) {
      e.assign(entry, entry + kWhitelistEntrySize);
      return true;
    }
  }
  return false;
}

bool Whitelist::Remove(int64_t index) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Bytes& e) { return GetI64(e.data()) == index; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

Bytes Whitelist::FindByPlate(const uint8_t* plate) const {
  std::string wanted = FieldText(plate, kPlateSize);
  for (const Bytes& e : entries_) {
    if (PlateOf(e) == wanted) return e;
  }
  return Bytes(kWhitelistEntrySize, 0);
}

Bytes Whitelist::Page(const uint8_t* query) const {
  int32_t page = GetI32(query);
  std::string filter = FieldText(query + 4, kPlateSize);
  std::vector<const Bytes*> matching;
  for (const Bytes& e : entries_) {
    if (filter.empty() || PlateOf(e).find(filter) != std::string::npos) matching.push_back(&e);
  }
  Bytes reply(kWhitelistPageSize, 0);
  PutU32(reply.data(), uint32_t(matching.size()));
  uint32_t count = 0;
  if (page >= 1) {
    size_t first = size_t(page - 1) * kWhitelistPerPage;
    for (size_t i = first; i < matching.size() && count < kWhitelistPerPage; ++i, ++count) {
      std::memcpy(reply.data() + 16 + count * kWhitelistEntrySize, matching[i]->data(), kWhitelistEntrySize);
    }
  }
  PutU32(reply.data() + 8, count);
  return reply;
}

}  // namespace simcam::detail
