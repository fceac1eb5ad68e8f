// No C++ exception leaves the library's C interface. Every export of the
// export table is called with an exception thrown inside it, of a standard
// kind and of any other kind: each one enters the library's guard under its
// own name, lets nothing out and returns its failure result, and the guard
// writes the export and the exception to the library log.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "session/ExportGuard.h"

namespace {

// Calls an export with every argument zero (null pointers, zeroed records);
// the result as a number, 0 for an export without one.
template <class R, class... A>
long long CallWithZeroArguments(R(JXLPR_CALL* function)(A...))
{
    if constexpr (std::is_void_v<R>) {
        function(A{}...);
        return 0;
    } else {
        return static_cast<long long>(function(A{}...));
    }
}

struct Export {
    int ordinal;
    const char* name;
    long long (*call)();
};

const std::vector<Export>& AllExports()
{
#define KESTREL_EXPORT(ordinal, name) {ordinal, #name, [] { return CallWithZeroArguments(&name); }},
    static const std::vector<Export> exports = {
#include "ExportList.inc"
    };
#undef KESTREL_EXPORT
    return exports;
}

// The failure result of the exports whose failure is not 0 (for the upgrade
// and the transfer, and for the card format, 0 is the camera's success).
long long FailureResult(const std::string& name)
{
    static const std::map<std::string, long long> results = {
        {"JxLPRClient_UpgradeRequest", LPR_UPGRADE_NOT_SENT},
        {"JxLPRClient_UpgradeCMD", LPR_UPGRADE_NOT_SENT},
        {"JxLPRClient_UpgradeRobotCMD", LPR_UPGRADE_NOT_SENT},
        {"JxLPRClient_TransferFileCMD", LPR_UPGRADE_NOT_SENT},
        {"JxLPRClient_FormatTFCard", LPR_TFCARD_REQUEST_FAILED},
        {"JxLPRClient_PCSendMsgToDevice", -1},
    };
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}

// Something that is not a standard exception.
struct NotAStandardException {
    int code;
};

enum class Throw { Standard, Other };

// The entry hook for the time of a test: on the test's thread it notes the
// export entered and throws.
struct ThrowingExports {
    static inline std::thread::id s_thread;
    static inline Throw s_kind = Throw::Standard;
    static inline std::vector<std::string> s_entered;

    explicit ThrowingExports(Throw kind)
    {
        s_thread = std::this_thread::get_id();
        s_kind = kind;
        s_entered.clear();
        jxlpr::SetExportEntryHook(&Enter);
    }
    ~ThrowingExports() { jxlpr::SetExportEntryHook(nullptr); }

    static void Enter(const char* name)
    {
        if (std::this_thread::get_id() != s_thread)
            return;
        s_entered.push_back(name);
        if (s_kind == Throw::Standard)
            throw std::length_error(std::string("thrown inside ") + name);
        throw NotAStandardException{38};
    }
};

TEST(ExportGuard, EveryExportTurnsAnExceptionIntoItsFailureResult)
{
    const std::vector<Export>& exports = AllExports();
    ASSERT_EQ(exports.size(), 264u) << "the whole export table";
    for (Throw kind : {Throw::Standard, Throw::Other}) {
        SCOPED_TRACE(kind == Throw::Standard ? "a standard exception" : "an exception of another kind");
        for (const Export& e : exports) {
            ThrowingExports throwing(kind);
            long long result = -12345;
            bool escaped = false;
            try {
                result = e.call();
            } catch (...) {
                escaped = true;
            }
            EXPECT_FALSE(escaped) << e.name << " (ordinal " << e.ordinal << ") let the exception out";
            EXPECT_EQ(ThrowingExports::s_entered, std::vector<std::string>{e.name})
                << "ordinal " << e.ordinal << " runs inside the guard under its own name";
            EXPECT_EQ(result, FailureResult(e.name)) << e.name;
        }
    }
}

TEST(ExportGuard, TheFailureIsLoggedWithTheExportAndTheException)
{
    const std::string log = testsupport::OpenLibraryLog();
    ASSERT_FALSE(log.empty());
    {
        ThrowingExports throwing(Throw::Standard);
        EXPECT_EQ(JxLPRClient_UpgradeRequest(0, nullptr), LPR_UPGRADE_NOT_SENT);
    }
    {
        ThrowingExports throwing(Throw::Other);
        EXPECT_EQ(JxLPRClient_GetPictureDir(0, nullptr, nullptr), 0);
        JxLPRClient_Cleanup();
    }
    const std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("JxLPRClient_UpgradeRequest: exception \"thrown inside JxLPRClient_UpgradeRequest\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("JxLPRClient_GetPictureDir: exception of an unknown kind"), std::string::npos) << text;
    EXPECT_NE(text.find("JxLPRClient_Cleanup: exception of an unknown kind"), std::string::npos) << text;
}

} // namespace
