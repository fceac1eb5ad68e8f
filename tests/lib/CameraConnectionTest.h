// A test suite with one simulated camera and, for each test, a connection to
// it in the handle table: what the tests of the exported functions that talk
// to a logged-in camera start from.
//
// The suite starts its camera once (SetUpTestSuite calls StartCamera with the
// suite's own loopback address); before each test the camera is back to its
// configuration with no requests recorded, and m_handle names a fresh
// connection to it, removed again after the test. A suite that needs more in
// SetUp calls this SetUp first under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace camtest {

class CameraConnectionTest : public ::testing::Test {
protected:
    static void StartCamera(const char* address)
    {
        simcam::SimConfig config;
        config.address = address;
        s_address = address;
        s_camera = new CameraUnderTest(config);
        std::string error;
        ASSERT_TRUE(s_camera->Start(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_camera;
        s_camera = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_camera, nullptr);
        camera().Reset();
        camera().ClearRequests();
        m_connection = std::make_shared<jxlpr::NET_AVPlayer>(s_address.c_str(), LPR_RTSP_PORT_MAIN);
        m_handle = jxlpr::HandleTable::Instance().Insert(m_connection);
        ASSERT_GT(m_handle, 0);
    }
    void TearDown() override { jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(m_handle); }

    static CameraUnderTest& camera() { return *s_camera; }

    // The next answers to `command` on the command port are faulty; a faulty
    // answer ends the connection, so a test waits for no time-out.
    static void SetFault(uint32_t command, simcam::FaultKind kind,
                         std::optional<uint32_t> value = std::nullopt)
    {
        simcam::Fault fault;
        fault.kind = kind;
        fault.value = value;
        fault.close_after = true;
        camera().SetFault(simcam::Channel::kCommand, command, fault);
    }

    static inline CameraUnderTest* s_camera = nullptr;
    static inline std::string s_address;
    std::shared_ptr<jxlpr::NET_AVPlayer> m_connection;
    LPR_HANDLE m_handle = 0;
};

} // namespace camtest
