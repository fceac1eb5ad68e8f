// The simulated camera's whitelist store with tens of thousands of
// entries: indexes stay unique and whole, plates stay found after
// removals and renames, and pages slice the list in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bytes.h"
#include "whitelist.h"

namespace {

using simcam::Bytes;
using simcam::detail::Whitelist;

Bytes Entry(const std::string& plate, int64_t index = 0) {
  Bytes e(176, 0);
  for (int i = 0; i < 8; ++i) e[size_t(i)] = uint8_t(uint64_t(index) >> (8 * i));
  std::memcpy(&e[8], plate.data(), plate.size());
  return e;
}

int64_t IndexOf(const Bytes& e) {
  int64_t v = 0;
  std::memcpy(&v, e.data(), 8);
  return v;
}

std::string PlateAt(const Bytes& page, uint32_t i) {
  const char* p = reinterpret_cast<const char*>(&page[16 + i * 176 + 8]);
  return std::string(p, strnlen(p, 16));
}

uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

Bytes Query(int32_t page, const std::string& filter) {
  Bytes q(20, 0);
  std::memcpy(&q[0], &page, 4);
  std::memcpy(&q[4], filter.data(), filter.size());
  return q;
}

TEST(WhitelistStore, TensOfThousandsOfEntries) {
  const int64_t first = (int64_t(1) << 32) + 7;
  Whitelist list(first);
  constexpr int kCount = 30000;
  for (int i = 0; i < kCount; ++i) {
    Bytes stored = list.Add(Entry("P" + std::to_string(100000 + i)).data());
    ASSERT_EQ(IndexOf(stored), first + i);
  }
  // A plate already listed replaces its entry and keeps its index.
  EXPECT_EQ(IndexOf(list.Add(Entry("P112345").data())), first + 12345);
  EXPECT_EQ(list.entries().size(), size_t(kCount));

  Bytes last = list.Page(Query(1500, "").data());
  EXPECT_EQ(U32(last, 0), uint32_t(kCount));
  ASSERT_EQ(U32(last, 8), 20u);
  EXPECT_EQ(PlateAt(last, 0), "P129980");
  EXPECT_EQ(PlateAt(last, 19), "P129999");
  Bytes beyond = list.Page(Query(1501, "").data());
  EXPECT_EQ(U32(beyond, 0), uint32_t(kCount));
  EXPECT_EQ(U32(beyond, 8), 0u);
  EXPECT_EQ(U32(list.Page(Query(0, "").data()), 8), 0u);
  EXPECT_EQ(U32(list.Page(Query(-3, "").data()), 8), 0u);
  Bytes filtered = list.Page(Query(2, "P1299").data());  // P129900..P129999
  EXPECT_EQ(U32(filtered, 0), 100u);
  EXPECT_EQ(PlateAt(filtered, 0), "P129920");

  // Removing shifts later entries; lookups by plate and index still hold.
  ASSERT_TRUE(list.Remove(first + 10));
  EXPECT_FALSE(list.Remove(first + 10));
  EXPECT_EQ(IndexOf(list.FindByPlate(Entry("P129999").data() + 8)), first + 29999);
  EXPECT_EQ(IndexOf(list.FindByPlate(Entry("P100010").data() + 8)), 0);
  EXPECT_EQ(PlateAt(list.Page(Query(1, "").data()), 10), "P100011");
  // A rename through modify: the new plate is found, the old one is not,
  // and adding the old plate again gives a new index.
  ASSERT_TRUE(list.Modify(Entry("Q1", first + 20000).data()));
  EXPECT_EQ(IndexOf(list.FindByPlate(Entry("Q1").data() + 8)), first + 20000);
  EXPECT_EQ(IndexOf(list.FindByPlate(Entry("P120000").data() + 8)), 0);
  EXPECT_EQ(IndexOf(list.Add(Entry("P120000").data())), first + kCount);
  EXPECT_FALSE(list.Modify(Entry("Z", first - 1).data()));
  list.Clear();
  EXPECT_EQ(U32(list.Page(Query(1, "").data()), 0), 0u);
  EXPECT_EQ(IndexOf(list.FindByPlate(Entry("Q1").data() + 8)), 0);
}

}  // namespace
