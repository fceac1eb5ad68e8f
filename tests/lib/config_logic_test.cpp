// The work of the configuration functions that needs no camera: the network
// test, the fan value, the loop corners, the on-screen-display checks, the
// user-accounts cipher, the clock record and the fitting of texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ConfigLogic.h"

using namespace jxlpr::cfg;

namespace {

// A field of exactly `size` bytes on the heap, so that AddressSanitizer sees
// any read past its end.
std::unique_ptr<char[]> Field(const std::string& text, size_t size)
{
    std::unique_ptr<char[]> field(new char[size]);
    std::memset(field.get(), 0, size);
    std::memcpy(field.get(), text.data(), std::min(text.size(), size));
    return field;
}

TEST(ConfigLogic, GatewayTestComparesTheAddressTextUpToItsLastDot)
{
    struct Case {
        const char* address;
        const char* gateway;
        bool same;
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.1", true},
        {"192.168.1.10", "192.168.2.1", false},
        {"10.0.0.5", "10.0.0.254", true},
        {"10.0.0.5", "10.0.1.254", false},
        {"192.168.1.10", "192.168.1", true},     // the gateway only has to share the prefix
        {"192.168.1.10", "192.168.10.1", true},  // a text prefix, not a network comparison
        {"192.168.1.10", "192.168.", false},
        {"myhost", "myhost.local", true},        // no dot: the whole address
        {"myhost", "myhosx", false},
        {"", "10.0.0.1", true},                  // nothing to compare
        {"172.16.0.1", "", false},
    };
    for (const Case& c : cases) {
        auto address = Field(c.address, 16);
        auto gateway = Field(c.gateway, 16);
        EXPECT_EQ(GatewayInAddressNetwork(address.get(), gateway.get(), 16), c.same)
            << c.address << " / " << c.gateway;
    }
}

TEST(ConfigLogic, GatewayTestStaysInsideUnterminatedFields)
{
    // Sixteen characters without a terminator in both fields.
    auto address = Field("123.123.123.1234", 16);
    auto gateway = Field("123.123.123.9999", 16);
    EXPECT_TRUE(GatewayInAddressNetwork(address.get(), gateway.get(), 16));
    auto noDot = Field("ABCDEFGHIJKLMNOP", 16);
    auto other = Field("ABCDEFGHIJKLMNOQ", 16);
    EXPECT_FALSE(GatewayInAddressNetwork(noDot.get(), other.get(), 16));
    EXPECT_TRUE(GatewayInAddressNetwork(noDot.get(), noDot.get(), 16));
}

TEST(ConfigLogic, FanValueFollowsTheLowByte)
{
    const std::pair<int, int32_t> cases[] = {
        {1, kFanOn}, {0, kFanOff}, {2, kFanOn}, {256, kFanOff}, {257, kFanOn}, {-256, kFanOff}, {-1, kFanOn},
    };
    for (auto [argument, sent] : cases)
        EXPECT_EQ(FanValueFor(argument), sent) << argument;
}

TEST(ConfigLogic, LoopCornersComeFromWordsThreeToTen)
{
    int32_t words[21];
    for (int i = 0; i < 21; ++i)
        words[i] = 1000 + i;
    LPR_TRIGGER_LOOP loop;
    std::memcpy(&loop, words, sizeof loop);
    const LoopCorners corners = LoopCornersOf(loop);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners.x[i], 1003 + 2 * i) << i;
        EXPECT_EQ(corners.y[i], 1004 + 2 * i) << i;
    }

    loop.direction = 0;
    EXPECT_TRUE(SecondLoopLineShown(loop));
    for (int32_t direction : {1, 2, -1}) {
        loop.direction = direction;
        EXPECT_FALSE(SecondLoopLineShown(loop)) << direction;
    }
}

LPR_OSD_PARAM ValidOsd()
{
    LPR_OSD_PARAM osd{};
    osd.showDate = 1;
    osd.dateFormat = 2;
    osd.dateX = 10;
    osd.dateY = 1000;
    osd.showTime = 1;
    osd.timeFormat = 1;
    osd.timeX = 0;
    osd.timeY = 500;
    osd.showText = 1;
    osd.textX = 1000;
    osd.textY = 1000;
    std::memset(osd.text, 'A', 59); // 59 characters and the terminator fill the field
    return osd;
}

TEST(ConfigLogic, OsdChecksPositionsFormatsAndText)
{
    EXPECT_TRUE(OsdParamAcceptable(ValidOsd()));

    struct Case {
        const char* what;
        void (*spoil)(LPR_OSD_PARAM&);
    };
    const Case refused[] = {
        {"date x 1001", [](LPR_OSD_PARAM& o) { o.dateX = 1001; }},
        {"date y 1001", [](LPR_OSD_PARAM& o) { o.dateY = 1001; }},
        {"time x 5000", [](LPR_OSD_PARAM& o) { o.timeX = 5000; }},
        {"time y 1001", [](LPR_OSD_PARAM& o) { o.timeY = 1001; }},
        {"text x -1 (unsigned)", [](LPR_OSD_PARAM& o) { o.textX = -1; }},
        {"text y 1001", [](LPR_OSD_PARAM& o) { o.textY = 1001; }},
        {"date format 3", [](LPR_OSD_PARAM& o) { o.dateFormat = 3; }},
        {"date format -1", [](LPR_OSD_PARAM& o) { o.dateFormat = -1; }},
        {"time format 2", [](LPR_OSD_PARAM& o) { o.timeFormat = 2; }},
    };
    for (const Case& c : refused) {
        LPR_OSD_PARAM osd = ValidOsd();
        c.spoil(osd);
        EXPECT_FALSE(OsdParamAcceptable(osd)) << c.what;
    }

    LPR_OSD_PARAM empty = ValidOsd();
    std::memset(empty.text, 0, sizeof empty.text);
    empty.dateFormat = 0;
    empty.timeFormat = 0;
    EXPECT_TRUE(OsdParamAcceptable(empty));

    // A text of 60 characters fills its field without a zero; that is allowed.
    LPR_OSD_PARAM full = ValidOsd();
    std::memset(full.text, 'B', sizeof full.text);
    EXPECT_TRUE(OsdParamAcceptable(full));
}

TEST(ConfigLogic, UserAccountsCipherCoversTheFirst224BytesOnly)
{
    LPR_USER_LOAD_INFO accounts{};
    std::strcpy(accounts.adminPassword, "admin123");
    // User 3's password of 30 characters: its last 7 bytes lie beyond byte 223.
    std::memset(accounts.users[2].password, 'p', 30);
    const LPR_USER_LOAD_INFO plain = accounts;

    EncipherUserAccounts(accounts);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&accounts);
    // DES-ECB with the key "m572PxrT": "admin123" and a zero block.
    const uint8_t admin[8] = {0x04, 0xf4, 0xe1, 0x2f, 0x8f, 0xcc, 0xd5, 0x96};
    const uint8_t zeros[8] = {0x16, 0x59, 0x3c, 0x8f, 0x6d, 0x42, 0x71, 0x61};
    EXPECT_EQ(std::memcmp(bytes, admin, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, zeros, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + kUserAccountsCiphered, reinterpret_cast<const uint8_t*>(&plain) + 224, 7), 0)
        << "the last 7 bytes travel in clear";
    EXPECT_NE(std::memcmp(accounts.users[2].password, plain.users[2].password, 26), 0);

    DecipherUserAccounts(accounts);
    EXPECT_EQ(std::memcmp(&accounts, &plain, sizeof plain), 0);
}

TEST(ConfigLogic, ClockRecordFromLocalTime)
{
    std::tm local{};
    local.tm_year = 124; // 2024
    local.tm_mon = 0;    // January
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
    const LPR_DEV_DATE_TIME record = DateTimeFromLocal(local);
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(record.month, 1);
    EXPECT_EQ(record.day, 31);
    EXPECT_EQ(record.hour, 23);
    EXPECT_EQ(record.minute, 59);
    EXPECT_EQ(record.second, 58);

    local.tm_mon = 11;
    EXPECT_EQ(DateTimeFromLocal(local).month, 12);
}

TEST(ConfigLogic, CallerTextsAreReadAtMostToTheirFieldsLength)
{
    struct Case {
        const char* what;
        std::string text;     // the caller's bytes, exactly this long (no terminator)
        bool terminated;      // followed by a zero
        std::string expected; // the 16-byte field
    };
    const Case cases[] = {
        {"short text, zero-padded", "AB", true, std::string("AB") + std::string(14, '\0')},
        {"15 characters and the terminator", "123456789012345", true, "123456789012345" + std::string(1, '\0')},
        {"16 characters fill the field", "ABCDEFGHIJKLMNOP", true, "ABCDEFGHIJKLMNOP"},
        {"16 bytes without any terminator", "ABCDEFGHIJKLMNOP", false, "ABCDEFGHIJKLMNOP"},
        {"empty text", "", true, std::string(16, '\0')},
    };
    for (const Case& c : cases) {
        // An exact heap block: a read past the text's end would be caught.
        const size_t size = c.text.size() + (c.terminated ? 1 : 0);
        auto text = std::make_unique<char[]>(size == 0 ? 1 : size);
        std::memcpy(text.get(), c.text.c_str(), size);
        char field[16];
        std::memset(field, 'x', sizeof field);
        EXPECT_TRUE(CopyTextToField(field, sizeof field, text.get())) << c.what;
        EXPECT_EQ(std::string(field, sizeof field), c.expected) << c.what;
    }

    char field[16];
    std::memset(field, 'x', sizeof field);
    EXPECT_FALSE(CopyTextToField(field, sizeof field, nullptr));
    EXPECT_EQ(std::string(field, 16), std::string(16, '\0'));
}

} // namespace
