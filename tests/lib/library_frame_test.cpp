// Set-up, version text, login texts and the aliases of the library functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "JxLPRSDK.h"
#include "session/LibraryState.h"

namespace {

// The cases below check that JxLPRClient_ReadSDKVersion returns 1 and writes 15 characters only
// when the size is 16 or more. Otherwise it returns 0 and leaves the buffer untouched.
TEST(LibraryFrame, ReadSDKVersionFollowsTheBufferSize)
{
    struct Case {
        int size;
        int result;
        bool written;
    };
    // The boundary sits between 15 and 16. Sizes 0 and -5 show that small and negative sizes are
    // refused alike.
    const Case cases[] = {{16, 1, true}, {64, 1, true}, {15, 0, false}, {1, 0, false}, {0, 0, false}, {-5, 0, false}};
    for (const Case& c : cases) {
        char buffer[64];
        // Prefilling with '#' shows exactly which bytes the call wrote, including that byte 15
        // stays unwritten.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(JxLPRClient_ReadSDKVersion(buffer, c.size), c.result) << "size " << c.size;
        if (c.written) {
            EXPECT_EQ(std::string(buffer, 15), "V4.0.2-20210729");
            EXPECT_EQ(buffer[15], '#') << "no terminator is written";
        } else {
            EXPECT_EQ(std::string(buffer, 16), std::string(16, '#')) << "size " << c.size;
        }
    }
    // A null buffer still reports 1, even with size 0, so the size check only applies when a
    // buffer is given.
    EXPECT_EQ(JxLPRClient_ReadSDKVersion(nullptr, 16), 1);
    EXPECT_EQ(JxLPRClient_ReadSDKVersion(nullptr, 0), 1);
}

TEST(LibraryFrame, SetupAndItsAliasesSucceedRepeatedlyAndSetTheCodecLockUpOnce)
{
    // JxLPRClient_Setup appears twice so that a repeated call of the same function is covered, not
    // just each alias once.
    int (JXLPR_CALL *const setups[])() = {JxLPRClient_Setup, JxLPRClient_Setup, JxLPRClient_Init, JxLPRClient_SDKInit,
                                          JxLPRClient_ServerInit};
    for (auto setup : setups)
        EXPECT_EQ(setup(), 1);
    EXPECT_TRUE(jxlpr::g_CodecLock.Initialized());
    // Init returning false proves the codec lock was set up by one call and not reset by the later
    // ones.
    EXPECT_FALSE(jxlpr::g_CodecLock.Init()) << "the lock was already set up by the first call";
}

TEST(LibraryFrame, LoadInfoKeepsBoundedCopiesOfTheTexts)
{
    const std::string longText(300, 'u');
    struct Case {
        const char* user;
        const char* password;
        const char* text;
        bool withText;
        std::string wantUser, wantPassword, wantText;
    };
    // The cases run in order against shared library state, so the fifth case relies on the fourth
    // leaving "third". Texts longer than 127 characters are cut, and null inputs read back empty.
    const Case cases[] = {
        {"admin", "12345", nullptr, false, "admin", "12345", ""},
        {longText.c_str(), "", nullptr, false, std::string(127, 'u'), "", ""},
        {nullptr, nullptr, nullptr, false, "", "", ""},
        {"op", "pw", "third", true, "op", "pw", "third"},
        {"a", "b", nullptr, false, "a", "b", "third"}, // JxLPRLoadInfo leaves the third text alone
        {"a", "b", nullptr, true, "a", "b", ""},       // JxLPRLoadInfo1 clears it
        {"a", longText.c_str(), longText.c_str(), true, "a", std::string(127, 'u'), std::string(127, 'u')},
    };
    for (const Case& c : cases) {
        if (c.withText)
            JxLPRLoadInfo1(c.user, c.password, c.text);
        else
            JxLPRLoadInfo(c.user, c.password);
        jxlpr::LoginTexts t = jxlpr::LibraryState::Instance().GetLoginTexts();
        EXPECT_EQ(t.user, c.wantUser);
        EXPECT_EQ(t.password, c.wantPassword);
        EXPECT_EQ(t.text, c.wantText);
    }
}

} // namespace
