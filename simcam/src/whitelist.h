// The camera's whitelist: 176-byte entries keyed by a camera-given index.
// Holds tens of thousands of entries: plates and indexes are looked up
// through maps of positions, and a page without a filter is a slice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "simcam/camera.h"

namespace simcam::detail {

class Whitelist {
 public:
  explicit Whitelist(int64_t first_index) : next_index_(first_index) {}

  // Stores the entry and returns it as stored (with its index). An entry
  // whose plate is already listed replaces that entry and keeps its index.
  Bytes Add(const uint8_t* entry);
  // Batch record: count 1..20 followed by the entries. Returns the status
  // word: 0 stored, 1 refused (bad size or count; nothing stored).
  uint32_t AddBatch(const uint8_t* body, size_t length);
  // Replaces the entry with the same index; false when there is none.
  bool Modify(const uint8_t* entry);
  bool Remove(int64_t index);
  void Clear();
  // The index the next new entry gets.
  void SetNextIndex(int64_t index) { next_index_ = index; }
  // The total a page reply states in place of the number of matching
  // entries (a camera whose count is off); nullopt: the true number.
  void SetReportedTotal(std::optional<uint32_t> total) { reported_total_ = total; }

  // The entry whose plate equals the 16-byte plate field; all zero when none.
  Bytes FindByPlate(const uint8_t* plate) const;
  // Reply to a 20-byte page query (page from 1, plate filter: entries whose
  // plate contains the text; empty selects all).
  Bytes Page(const uint8_t* query) const;

  const std::vector<Bytes>& entries() const { return entries_; }

 private:
  // Positions of the entries by plate and by index, rebuilt after a removal.
  void Reindex();

  std::vector<Bytes> entries_;
  std::unordered_map<std::string, size_t> by_plate_;
  std::unordered_map<int64_t, size_t> by_index_;
  int64_t next_index_;
  std::optional<uint32_t> reported_total_;
};

}  // namespace simcam::detail
