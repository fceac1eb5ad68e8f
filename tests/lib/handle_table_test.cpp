// The handle table: refusal of unknown handles and lifetime under races.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <thread>
#include <vector>

#include "session/HandleTable.h"

using jxlpr::HandleObject;
using jxlpr::HandleTable;

namespace {

// Connection's destructor sets canary to 0, so a user that reads canary through a pointer to a
// destroyed Connection sees a value other than its initial one and counts it as bad.
struct Connection : HandleObject {
    std::atomic<int> canary{0x5AFE};
    std::atomic<int> uses{0};
    ~Connection() override { canary = 0; }
};

// Search has no members; it serves only as a second type, to show that Find and Remove refuse a
// handle that was issued for another type.
struct Search : HandleObject {};

TEST(HandleTable, RefusesZeroUnknownFreedAndForeignHandles)
{
    // Instance() hands every test the same table, so each test removes whatever it inserts and
    // cannot expect the table to start empty.
    HandleTable& table = HandleTable::Instance();
    auto conn = std::make_shared<Connection>();
    int h = table.Insert(conn);
    ASSERT_GT(h, 0);
    int s = table.Insert(std::make_shared<Search>());
    ASSERT_GT(s, 0);
    EXPECT_NE(h, s);

    // h + 100000 is taken to be a positive handle that has not been issued.
    for (int bad : {0, -1, -3, INT_MIN, INT_MAX, h + 100000})
        EXPECT_EQ(table.Find<Connection>(bad), nullptr) << bad;
    EXPECT_EQ(table.Find<Connection>(h), conn);
    EXPECT_EQ(table.Find<Connection>(s), nullptr) << "a search handle is not a connection";
    EXPECT_EQ(table.Remove<Connection>(s), nullptr) << "and cannot be freed as one";
    EXPECT_NE(table.Find<Search>(s), nullptr);

    EXPECT_EQ(table.Remove<Connection>(h), conn);
    EXPECT_EQ(table.Find<Connection>(h), nullptr);
    EXPECT_EQ(table.Remove<Connection>(h), nullptr) << "a second free finds nothing";
    // Inserting an empty pointer issues no handle and returns 0, the value that every lookup above
    // refuses.
    EXPECT_EQ(table.Insert(nullptr), 0);
    EXPECT_NE(table.Remove<Search>(s), nullptr);
}

TEST(HandleTable, IssuesDistinctPositiveHandles)
{
    HandleTable& table = HandleTable::Instance();
    std::set<int> seen;
    std::vector<int> handles;
    for (int i = 0; i < 1000; ++i) {
        int h = table.Insert(std::make_shared<Search>());
        ASSERT_GT(h, 0);
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " issued twice";
        handles.push_back(h);
        // On each odd i, the handle issued i / 2 rounds earlier is freed: i = 1 frees handles[0],
        // i = 3 frees handles[1], and so on. By the end handles[0..499] are freed while new
        // handles keep being issued, so the set check shows that freed handles are not handed out
        // again within these 1000 inserts.
        if (i % 2)
            table.Remove<Search>(handles[static_cast<size_t>(i / 2)]);
    }
    // This also frees the first 500 handles a second time; each of those calls returns null and
    // has no effect.
    for (int h : handles)
        table.Remove<Search>(h);
}

// One thread keeps resolving a handle and using the object while another
// frees the handle: the object must outlive every use (ASan reports otherwise).
TEST(HandleTable, FreeRacingUsersNeverFreesAnObjectInUse)
{
    HandleTable& table = HandleTable::Instance();
    for (int round = 0; round < 50; ++round) {
        int h = table.Insert(std::make_shared<Connection>());
        std::atomic<bool> go{false};
        std::atomic<int> bad{0};
        std::vector<std::thread> users;
        for (int t = 0; t < 4; ++t) {
            users.emplace_back([&] {
                // The users spin until go is set, so that all four start resolving at about the
                // moment the main thread calls Remove.
                while (!go.load()) {
                }
                for (int i = 0; i < 2000; ++i) {
                    // Find returns a shared_ptr that c holds for the whole body, so the object
                    // stays alive until c goes out of scope, even if Remove runs meanwhile.
                    if (auto c = table.Find<Connection>(h)) {
                        c->uses++;
                        if (c->canary.load() != 0x5AFE)
                            bad++;
                    }
                }
            });
        }
        go = true;
        std::this_thread::yield();
        auto removed = table.Remove<Connection>(h);
        ASSERT_NE(removed, nullptr);
        // This drops the reference returned by Remove. From here on, whichever user releases the
        // last pointer destroys the object, and that must happen only after its canary check.
        removed.reset();
        for (auto& u : users)
            u.join();
        EXPECT_EQ(bad.load(), 0);
        EXPECT_EQ(table.Find<Connection>(h), nullptr);
    }
}

} // namespace
