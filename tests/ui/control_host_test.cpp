// The control class hosted in-process by the framework's container: the
// class is registered with COM for this process only, so the container
// creates it by CLSID_KestrelOcx without the registry; its events reach
// the container's sink.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "KestrelCtrl.h"
#include "control_factory.h"
#include "ui_test_support.h"
#include "win32ui/AxHost.h"
#include "win32ui/Com.h"
#include "win32ui/ComServer.h"

namespace {

using uitest::Event;

class ControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_registration.result(), S_OK);
    m_parent = uitest::CreateHostWindow(800, 600);
    uitest::RecordEvents(m_host, m_events);
  }
  void TearDown() override {
    m_host.Destroy();
    ::DestroyWindow(m_parent);
  }
  uitest::ControlClassRegistration m_registration;
  uitest::RecordingFactory& m_factory = m_registration.factory;
  HWND m_parent = nullptr;
  ui::com::AxHost m_host;
  std::vector<Event> m_events;
};

TEST_F(ControlHostTest, ContainerCreatesTheControlWithItsPersistedLoadTypeAndGetsItsEvents) {
  ASSERT_EQ(m_host.Create(m_parent, RECT{0, 0, 600, 400}, CLSID_KestrelOcx,
                          {{L"LoadType", ui::Variant(static_cast<long>(LOADTYPE_HOST_LOGIN))}}),
            S_OK);
  CKestrelCtrl* ctrl = m_factory.last;
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->LoadType(), LOADTYPE_HOST_LOGIN) << "LoadType is set before activation";
  EXPECT_TRUE(m_host.EventsConnected());
  HWND wnd = m_host.ControlWindow();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(::GetParent(wnd), m_parent);
  RECT rc;
  ::GetClientRect(wnd, &rc);
  EXPECT_EQ(rc.right, 600);
  EXPECT_EQ(rc.bottom, 400);

  ui::Variant version;
  ASSERT_EQ(m_host.CallMethod(DISPID_KESTREL_GETVERSION, {}, &version), S_OK);
  EXPECT_EQ(ui::BstrToString(version.bstrVal), L"4.7.1");

  // SetLoadInfo: host-login mode with the handle and the address.
  ASSERT_EQ(m_host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(7L), ui::Variant(L"192.168.1.20")}), S_OK);
  EXPECT_EQ(ctrl->Handle(), 7);
  EXPECT_EQ(ctrl->HostLoginControl(), ctrl);

  // Events fired by the control arrive synchronously with their arguments.
  ctrl->FireOCXEvent(OCXEVENT_LOGOUT);
  ctrl->FireReLogin(L"192.168.1.21");
  ctrl->FireCloseWebNow();
  ASSERT_EQ(m_events.size(), 3u);
  EXPECT_EQ(m_events[0].id, 1);
  ASSERT_EQ(m_events[0].args.size(), 1u);
  EXPECT_EQ(m_events[0].args[0].vt, VT_I4);
  EXPECT_EQ(m_events[0].args[0].lVal, 2);
  EXPECT_EQ(m_events[1].id, 2);
  EXPECT_EQ(ui::BstrToString(m_events[1].args[0].bstrVal), L"192.168.1.21");
  EXPECT_EQ(m_events[2].id, 4);
  EXPECT_TRUE(m_events[2].args.empty());

  // Frozen events are not delivered.
  ui::ComPtr<IOleControl> control;
  ASSERT_EQ(control.QueryFrom(m_host.Object(), IID_IOleControl), S_OK);
  control->FreezeEvents(TRUE);
  ctrl->FireOCXEvent(OCXEVENT_MINIMIZE);
  control->FreezeEvents(FALSE);
  ctrl->FireOCXEvent(OCXEVENT_CLOSE_CLIENT);
  ASSERT_EQ(m_events.size(), 4u);
  EXPECT_EQ(m_events[3].args[0].lVal, OCXEVENT_CLOSE_CLIENT);

  // CloseClient forgets the handle; the control stays usable.
  ASSERT_EQ(m_host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
  EXPECT_EQ(ctrl->Handle(), 0);
  ASSERT_EQ(m_host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
  EXPECT_EQ(m_host.CallMethod(DISPID_KESTREL_GETVERSION, {}, &version), S_OK);
}

TEST_F(ControlHostTest, SetConnectIPTakesOnlyAddressesAndLeavesNoStaleOne) {
  ASSERT_EQ(m_host.Create(m_parent, RECT{0, 0, 300, 200}, CLSID_KestrelOcx), S_OK);
  CKestrelCtrl* ctrl = m_factory.last;
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->LoadType(), LOADTYPE_OWN_LOGIN);
  EXPECT_EQ(ctrl->Handle(), -1);
  struct Case {
    const wchar_t* address;
    HRESULT result;
    const wchar_t* stored;  // the address afterwards, wide and ANSI
  } cases[] = {
      {L"192.168.100.200", S_OK, L"192.168.100.200"},
      {L"10.0.0.1", S_OK, L"10.0.0.1"},               // shorter after longer: exactly the second
      {L"12345678901234567890", E_INVALIDARG, L""},  // too long for the field: nothing stays
      {L"10.0.0.2", S_OK, L"10.0.0.2"},
      {L"摄像机摄像机摄像机摄像机", E_INVALIDARG, L""},
      {L"10.0.0.3", S_OK, L"10.0.0.3"},
      {L"10.0.0.256", E_INVALIDARG, L""},
      {L"10.0.0.4", S_OK, L"10.0.0.4"},
      {L"..\\..\\x", E_INVALIDARG, L""},
      {L"10.0.0.5", S_OK, L"10.0.0.5"},
      {L" 10.0.0.5", E_INVALIDARG, L""},
      {L"10.0.0.6", S_OK, L"10.0.0.6"},
      {L"127.0.90.010", E_INVALIDARG, L""},  // the resolver would read 010 as 8
      {L"10.0.0.7", S_OK, L"10.0.0.7"},
      {L"", S_OK, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(c.address)}), c.result) << c.address;
    EXPECT_EQ(ctrl->ConnectAddress(), c.stored) << c.address;
    char ansi[20] = {};
    for (size_t i = 0; c.stored[i]; ++i) ansi[i] = static_cast<char>(c.stored[i]);
    EXPECT_STREQ(ctrl->ConnectAddressAnsi(), ansi) << c.address;
  }
}

}  // namespace
