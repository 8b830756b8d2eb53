#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"
#include "Platform/Window/WindowFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

using namespace NmHardwareInformation;
using NmHardwareInformation::NmTest::ExpectError;
using NmPlatform::CmWindowFaults;

namespace
{
// The register is the process's one instance, as its window procedure finds it through
// Instance; every test starts from a refresh on the adapters it injects.
class DX9InformationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NmPlatform::CmD3D11Faults::InjectAdapters({NmPlatform::NmD3D11Test::Adapter(u"First GPU", 0x10DE, 7, 1),
                                                   NmPlatform::NmD3D11Test::Adapter(u"Second GPU", 0x8086, 9)});
        m_information = CmDX9Information::Instance();
        m_information->RefreshAdapters();
    }

    static void Dispatch()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }

    std::vector<HWND> Windows()
    {
        std::vector<HWND> windows;
        for (uint32_t i = 0; i < 2; ++i)
            windows.push_back(m_information->CreateDeviceByAdapterId(i)->m_window);
        return windows;
    }

    NmPlatform::CmD3D11FaultScope m_adapters;
    NmPlatform::CmD3D9FaultScope m_faults;
    NmPlatform::CmWindowFaultScope m_windows;
    CmDX9Information* m_information = nullptr;
};
} // namespace

TEST_F(DX9InformationTest, SessionFlagsFollowTheSessionChangesTheWindowsReceive)
{
    // After each event: {device recreation required, session unlocked}.
    const struct
    {
        const char* name;
        std::vector<WPARAM> events;
        std::vector<std::pair<bool, bool>> flags;
    } cases[] = {
        {"lock, unlock", {WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}, {{false, false}, {false, true}}},
        {"remote disconnect, unlock", {WTS_REMOTE_DISCONNECT, WTS_SESSION_UNLOCK}, {{false, true}, {true, true}}},
        {"lock, remote disconnect, unlock",
         {WTS_SESSION_LOCK, WTS_REMOTE_DISCONNECT, WTS_SESSION_UNLOCK},
         {{false, false}, {false, false}, {true, false}}},
        {"remote connect", {WTS_REMOTE_CONNECT}, {{true, true}}},
        {"console changes", {WTS_CONSOLE_CONNECT, WTS_CONSOLE_DISCONNECT}, {{false, true}, {false, true}}},
    };
    for (const auto& c : cases)
    {
        m_information->RefreshAdapters();
        EXPECT_FALSE(m_information->IsDeviceRecreationRequired()) << c.name;
        EXPECT_TRUE(m_information->IsSessionUnlocked()) << c.name;
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            CmWindowFaults::InjectSessionChange(c.events[i]);
            // Nothing changes before the windows' thread dispatches.
            if (i == 0)
            {
                EXPECT_FALSE(m_information->IsDeviceRecreationRequired()) << c.name;
                EXPECT_TRUE(m_information->IsSessionUnlocked()) << c.name;
            }
            Dispatch();
            EXPECT_EQ(c.flags[i].first, m_information->IsDeviceRecreationRequired()) << c.name << " step " << i;
            EXPECT_EQ(c.flags[i].second, m_information->IsSessionUnlocked()) << c.name << " step " << i;
        }
    }

    // A population forgets a remote disconnection heard before it.
    CmWindowFaults::InjectSessionChange(WTS_REMOTE_DISCONNECT);
    Dispatch();
    m_information->RefreshAdapters();
    CmWindowFaults::InjectSessionChange(WTS_SESSION_LOCK);
    CmWindowFaults::InjectSessionChange(WTS_SESSION_UNLOCK);
    Dispatch();
    EXPECT_FALSE(m_information->IsDeviceRecreationRequired());
    EXPECT_TRUE(m_information->IsSessionUnlocked());
}

TEST_F(DX9InformationTest, ARefreshDestroysTheWindowsOfTheGenerationBeforeThePreviousOne)
{
    const std::vector<HWND> first = Windows();
    m_information->RefreshAdapters();
    const std::vector<HWND> second = Windows();
    m_information->RefreshAdapters();
    const std::vector<HWND> third = Windows();
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(IsWindow(first[i])) << i;
        EXPECT_TRUE(IsWindow(second[i])) << i;
        EXPECT_TRUE(IsWindow(third[i])) << i;
        EXPECT_NE(second[i], third[i]);
    }
    EXPECT_NE(third[0], third[1]);
    // Only the live windows hear the session: the destroyed ones unregistered as they went.
    EXPECT_EQ(CmWindowFaults::SessionWindowCount(), CmWindowFaults::LiveWindowCount());
    ExpectError<NmError::CmIntegrityError>([&] { m_information->CreateDeviceByAdapterId(2); },
                                           "Device with DX9 index: 2 not found in the list.",
                                           "NmHardwareInformation::CmDX9Information::CreateDeviceByAdapterId", 2);

    // Fewer adapters after a refresh: fewer entries.
    NmPlatform::CmD3D11Faults::InjectAdapters({NmPlatform::NmD3D11Test::Adapter(u"Only GPU", 0x10DE, 3)});
    m_information->RefreshAdapters();
    EXPECT_EQ("Only GPU", std::string(m_information->CreateDeviceByAdapterId(0)->m_identifier.Description));
    ExpectError<NmError::CmIntegrityError>([&] { m_information->CreateDeviceByAdapterId(1); },
                                           "Device with DX9 index: 1 not found in the list.",
                                           "NmHardwareInformation::CmDX9Information::CreateDeviceByAdapterId", 2);
}

TEST_F(DX9InformationTest, DevicesAreCreatedOnTheEntrysWindowWithTheVertexProcessingTheCapsAllow)
{
    for (const auto& [caps, flags] : {std::pair<DWORD, DWORD>{D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x46}, {0, 0x26}})
    {
        NmPlatform::CmD3D9Faults::InjectDeviceCaps(caps);
        const std::shared_ptr<SmDX9DeviceInfo> entry = m_information->CreateDeviceByAdapterId(1);
        ASSERT_TRUE(entry->m_device);
        EXPECT_EQ(1u, entry->m_adapterIndex);
        D3DDEVICE_CREATION_PARAMETERS parameters{};
        ASSERT_EQ(S_OK, entry->m_device->GetCreationParameters(&parameters));
        EXPECT_EQ(1u, parameters.AdapterOrdinal);
        EXPECT_EQ(entry->m_window, parameters.hFocusWindow);
        EXPECT_EQ(flags, parameters.BehaviorFlags);
        EXPECT_EQ("Second GPU", std::string(entry->m_identifier.Description));
    }
}

TEST_F(DX9InformationTest, DeviceNamesMatchWholeOnly)
{
    EXPECT_EQ(0u, m_information->GetDeviceIndexByName("\\\\.\\DISPLAY70"));
    EXPECT_EQ(1u, m_information->GetDeviceIndexByName("\\\\.\\DISPLAY2"));
    for (const std::string name : {"\\\\.\\DISPLAY7", "\\\\.\\DISPLAY700", "\\\\.\\display2", ""})
        ExpectError<NmError::CmIntegrityError>([&] { m_information->GetDeviceIndexByName(name); },
                                               "Device with DX9 name: " + name + " not found in the list.",
                                               "NmHardwareInformation::CmDX9Information::GetDeviceIndexByName", 2);
}

TEST_F(DX9InformationTest, TheDumpListsEveryAdapter)
{
    NmPlatform::CmDebugOutputCapture capture;
    m_information->RefreshAdapters();
    const std::vector<HWND> windows = Windows();
    std::ostringstream expected;
    expected << "----- Dx9 DEVICE INFORMATION -----\r\n";
    const struct
    {
        const char* name;
        const char* description;
        uint32_t luid;
        uint32_t vendor;
    } adapters[] = {{"\\\\.\\DISPLAY70", "First GPU", 7, 0x10DE}, {"\\\\.\\DISPLAY2", "Second GPU", 9, 0x8086}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const std::shared_ptr<SmDX9DeviceInfo> entry = m_information->CreateDeviceByAdapterId(i);
        // The identifier: the LUID, then the vendor and device ids as little-endian bytes.
        const uint64_t data4 = adapters[i].vendor | uint64_t{0x1000 + adapters[i].luid} << 32;
        expected << "+------------- Adapter ----------------------\r\n"
                 << " Index: " << i << "\r\n"
                 << " D3D9Ex object: " << static_cast<const void*>(entry->m_direct3D.Get()) << "\r\n"
                 << " Dummy window HWND: " << static_cast<const void*>(windows[i]) << "\r\n"
                 << "++------------ Adapter Description -----------\r\n"
                 << "++ Name: " << adapters[i].name << "\r\n"
                 << "++ Description: " << adapters[i].description << "\r\n"
                 << "++ DeviceId: " << 0x1000 + adapters[i].luid << "\r\n"
                 << "++ VendorId: " << adapters[i].vendor << "\r\n"
                 << "++ SubSysId: " << 0x20000 + adapters[i].luid << "\r\n"
                 << "++ DeviceIdentifier data1: " << adapters[i].luid << "\r\n"
                 << "++ DeviceIdentifier data2: 0\r\n"
                 << "++ DeviceIdentifier data3: 0\r\n"
                 << "++ DeviceIdentifier data4: " << data4 << "\r\n"
                 << "++ Driver: d3d9soft\r\n"
                 << "++ DriverVersion low: 65536\r\n"
                 << "++ DriverVersion hugh: 1966080\r\n"
                 << "++ DriverVersion quad: 8444249301385216\r\n"
                 << "++ DriverVersion u.low: 65536\r\n"
                 << "++ DriverVersion u.high: 1966080\r\n"
                 << "++ Revision: 161\r\n"
                 << "++ WHQLLevel: 0\r\n";
    }
    expected << "-----------------------------\r\n";
    EXPECT_EQ(expected.str(), capture.GetText());

    // Without adapters the dump still opens and closes.
    NmPlatform::CmD3D11Faults::InjectAdapters({});
    capture.Clear();
    m_information->RefreshAdapters();
    EXPECT_EQ("----- Dx9 DEVICE INFORMATION -----\r\n-----------------------------\r\n", capture.GetText());
}

TEST_F(DX9InformationTest, FailuresNameWhatFailed)
{
    using NmPlatform::CmD3D9Faults;
    using NmPlatform::EmD3D9Call;
    CmWindowFaults::InjectCreateWindowFailure();
    try
    {
        m_information->RefreshAdapters();
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_TRUE(typeid(error) == typeid(NmError::CmError));
        EXPECT_EQ("Error creating dummy window needed for initializing a Direct3D9 device!", error.GetMessage());
        EXPECT_EQ(0u,
                  error.GetLocation().rfind("NmHardwareInformation::CmDX9Information::CreateDummyWindow (line ", 0));
        const auto* inner = dynamic_cast<const NmError::CmSystemError*>(error.GetInnerError());
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(0u, inner->GetMessage().rfind("Error creating actual window!", 0));
    }

    // The entry whose description failed takes its window with it.
    m_information->RefreshAdapters();
    CmD3D9Faults::Inject(EmD3D9Call::GetAdapterIdentifier, E_FAIL, 1, 1);
    const uint64_t before = CmWindowFaults::LiveWindowCount();
    ExpectError<NmError::CmIntegrityError>([&] { m_information->RefreshAdapters(); },
                                           "Could not get description for adapter with index: 1",
                                           "NmHardwareInformation::CmDX9Information::PopulateDX9Adapters", 1);
    EXPECT_EQ(before + 1, CmWindowFaults::LiveWindowCount());

    m_information->RequestDirect3DObjectRecreation();
    CmD3D9Faults::Inject(EmD3D9Call::CreateObject, E_FAIL);
    ExpectError<NmError::CmError>([&] { m_information->RefreshAdapters(); }, "Error creating Direct3D9Ex object!",
                                  "NmHardwareInformation::CmDX9Information::CreateDirect3DObject");
    // The request stands until an object is made.
    m_information->RefreshAdapters();
    const std::shared_ptr<SmDX9DeviceInfo> entry = m_information->CreateDeviceByAdapterId(0);

    CmD3D9Faults::Inject(EmD3D9Call::GetDeviceCaps, E_FAIL);
    ExpectError<NmError::CmError>([&] { m_information->CreateDeviceByAdapterId(0); },
                                  "Error getting device capabilities!",
                                  "NmHardwareInformation::CmDX9Information::CreateDirect3DDeviceObject");
    CmD3D9Faults::Inject(EmD3D9Call::CreateDevice, E_FAIL);
    ExpectError<NmError::CmError>([&] { m_information->CreateDeviceByAdapterId(0); }, "Error creating Direct3D device!",
                                  "NmHardwareInformation::CmDX9Information::CreateDirect3DDeviceObject");
}

TEST_F(DX9InformationTest, OtherThreadsPollTheFlagsAndCreateDevicesWhileTheWindowsDispatch)
{
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> lockedSeen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    CmDX9Information* information = CmDX9Information::Instance();
                    lockedSeen += information->IsSessionUnlocked() ? 0 : 1;
                    (void)information->IsDeviceRecreationRequired();
                    EXPECT_TRUE(information->CreateDeviceByAdapterId(1)->m_device);
                }
            });
    for (int i = 0; i < 200; ++i)
    {
        CmWindowFaults::InjectSessionChange(i % 2 == 0 ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK);
        Dispatch();
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(m_information->IsSessionUnlocked());
}
