/*
 * Keeps the whitelist as a vector of raw entries in insertion order, plus two maps to vector
 * positions: one from plate text, one from the 64-bit index in an entry's first 8 bytes. Add and
 * Modify keep the maps in place while positions and keys stay the same. Reindex rebuilds them when
 * a removal shifts positions or a plate changes. Page builds a fixed-size reply with the total at
 * offset 0, the count at offset 8 and the entries from offset 16.
 */
#include "whitelist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bytes.h"

namespace simcam::detail {
namespace {

constexpr size_t kPlateOffset = 8;
constexpr size_t kPlateSize = 16;

// The plate is the 16-byte field at offset 8, read as text.
std::string PlateOf(const Bytes& entry) { return FieldText(entry.data() + kPlateOffset, kPlateSize); }

}  // namespace

void Whitelist::Reindex() {
  by_plate_.clear();
  by_index_.clear();
  // Walking backwards lets lower positions overwrite higher ones, so for a duplicated plate the
  // map points at the earliest entry.
  for (size_t i = entries_.size(); i-- > 0;) {  // the first of equal plates wins
    by_plate_[PlateOf(entries_[i])] = i;
    by_index_[GetI64(entries_[i].data())] = i;
  }
}

void Whitelist::Clear() {
  entries_.clear();
  by_plate_.clear();
  by_index_.clear();
}

Bytes Whitelist::Add(const uint8_t* entry) {
  Bytes stored(entry, entry + kWhitelistEntrySize);
  const std::string plate = PlateOf(stored);
  auto existing = by_plate_.find(plate);
  if (existing != by_plate_.end()) {
    Bytes& old = entries_[existing->second];
    // The replaced entry keeps its position and its index, so neither map changes.
    std::memcpy(stored.data(), old.data(), 8);  // keeps its index
    old = stored;
  } else {
    const int64_t index = next_index_++;
    // Any index in the incoming entry is overwritten by the next one given out.
    PutI64(stored.data(), index);
    by_plate_[plate] = entries_.size();
    by_index_[index] = entries_.size();
    entries_.push_back(stored);
  }
  return stored;
}

uint32_t Whitelist::AddBatch(const uint8_t* body, size_t length) {
  if (length != kWhitelistBatchSize) return 1;
  int32_t count = GetI32(body);
  if (count < 1 || count > int32_t(kWhitelistPerPage)) return 1;
  // Entries start at offset 8, after the count.
  for (int32_t i = 0; i < count; ++i) Add(body + 8 + size_t(i) * kWhitelistEntrySize);
  return 0;
}

bool Whitelist::Modify(const uint8_t* entry) {
  auto it = by_index_.find(GetI64(entry));
  if (it == by_index_.end()) return false;
  Bytes& e = entries_[it->second];
  const std::string old_plate = PlateOf(e);
  e.assign(entry, entry + kWhitelistEntrySize);
  // The index is unchanged, so only a plate change needs the maps rebuilt.
  if (PlateOf(e) != old_plate) Reindex();
  return true;
}

bool Whitelist::Remove(int64_t index) {
  auto it = by_index_.find(index);
  if (it == by_index_.end()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing shifts every later position, so both maps are rebuilt.
  Reindex();
  return true;
}

Bytes Whitelist::FindByPlate(const uint8_t* plate) const {
  auto it = by_plate_.find(FieldText(plate, kPlateSize));
  // An absent plate gives an all-zero entry of full size rather than an empty one.
  return it == by_plate_.end() ? Bytes(kWhitelistEntrySize, 0) : entries_[it->second];
}

Bytes Whitelist::Page(const uint8_t* query) const {
  int32_t page = GetI32(query);
  std::string filter = FieldText(query + 4, kPlateSize);
  Bytes reply(kWhitelistPageSize, 0);
  // A page below 1 starts past every entry: no entries are copied, but the total is still counted.
  // If a page held 20 entries, page 3 would start at the 41st match.
  const size_t first = page >= 1 ? size_t(page - 1) * kWhitelistPerPage : SIZE_MAX;
  size_t total = 0;
  uint32_t count = 0;
  auto take = [&](const Bytes& e) {
    if (total >= first && count < kWhitelistPerPage) {
      std::memcpy(reply.data() + 16 + count * kWhitelistEntrySize, e.data(), kWhitelistEntrySize);
      ++count;
    }
    ++total;
  };
  if (filter.empty()) {
    // Every entry matches: only the page's slice is visited.
    total = first < entries_.size() ? first : entries_.size();
    for (size_t i = total; i < entries_.size() && count < kWhitelistPerPage; ++i) take(entries_[i]);
    total = entries_.size();
  } else {
    for (const Bytes& e : entries_) {
      // Substring match on the plate text; every match counts toward the total, even past the
      // page.
      if (PlateOf(e).find(filter) != std::string::npos) take(e);
    }
  }
  // A set reported total replaces the counted one; count stays the number actually copied.
  PutU32(reply.data(), reported_total_.value_or(uint32_t(total)));
  PutU32(reply.data() + 8, count);
  return reply;
}

}  // namespace simcam::detail
