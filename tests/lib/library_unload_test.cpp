// The library as a program loads it at run time: while any of its threads
// runs it keeps itself loaded, so unloading it cannot pull the code from
// under them; once the connection is stopped and JxLPRClient_Cleanup has run,
// unloading it takes effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KESTREL_LSAN 1
#endif

namespace {

using camtest::CameraUnderTest;

// One reference of this test to the library file.
class LoadedLibrary {
public:
    bool Load()
    {
#ifdef _WIN32
        m_handle = LoadLibraryW(L"JxLPRSDK.dll");
#else
        m_handle = dlopen(KESTREL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
#endif
        return m_handle != nullptr;
    }
    void Unload()
    {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(m_handle));
#else
        dlclose(m_handle);
#endif
        m_handle = nullptr;
    }
    // Whether the library is in the process, whoever holds it.
    static bool InProcess()
    {
#ifdef _WIN32
        return GetModuleHandleW(L"JxLPRSDK.dll") != nullptr;
#else
        void* handle = dlopen(KESTREL_SHARED_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
#endif
    }
    template <class F>
    F Get(const char* name) const
    {
#ifdef _WIN32
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)));
#else
        return reinterpret_cast<F>(dlsym(m_handle, name));
#endif
    }

private:
    void* m_handle = nullptr;
};

using SetupFn = int(JXLPR_CALL*)();
using CleanupFn = void(JXLPR_CALL*)();
using OpenFn = int(JXLPR_CALL*)(const char*, int, const char*, const char*);
using StopFn = int(JXLPR_CALL*)(LPR_HANDLE);

TEST(LibraryUnload, RefusedWhileItsThreadsRunThenTakesEffect)
{
#ifdef KESTREL_LSAN
    // The library's process-wide objects live until it is unloaded and go
    // with it: not leaks of this program.
    __lsan::ScopedDisabler noLeakCheck;
#endif
    ASSERT_FALSE(LoadedLibrary::InProcess());
    LoadedLibrary library;
    // Without threads, loading and unloading is plain.
    ASSERT_TRUE(library.Load());
    ASSERT_NE(library.Get<SetupFn>("JxLPRClient_Setup"), nullptr);
    library.Unload();
    ASSERT_FALSE(LoadedLibrary::InProcess());

    simcam::SimConfig config;
    config.address = peer::NextAddress();
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    ASSERT_TRUE(library.Load());
    const auto setup = library.Get<SetupFn>("JxLPRClient_Setup");
    const auto open = library.Get<OpenFn>("JxLPRClient_OpenEx");
    ASSERT_TRUE(setup && open);
    ASSERT_EQ(setup(), 1);
    const int handle = open(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin");
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(camera.WaitForRtspSessions(1, 5000));

    // The program lets go while the video threads run: the library stays.
    library.Unload();
    EXPECT_TRUE(LoadedLibrary::InProcess());
    ASSERT_EQ(camera.RtspSessions(), 1) << "the stream plays on";

    // Taken again, the connection is stopped and the library cleaned up:
    // now unloading it takes effect.
    ASSERT_TRUE(library.Load());
    const auto stop = library.Get<StopFn>("JxLPRClient_Stop");
    const auto cleanup = library.Get<CleanupFn>("JxLPRClient_Cleanup");
    ASSERT_TRUE(stop && cleanup);
    EXPECT_EQ(stop(handle), 1);
    EXPECT_TRUE(camera.WaitForRtspSessions(0, 5000));
    cleanup();
    library.Unload();
    EXPECT_FALSE(LoadedLibrary::InProcess());
}

} // namespace
