/*
 * Runs the adapter register on a simulated Direct3D 11 whose adapters and failures are injected.
 * The tests that run in this process open a CmD3D11FaultScope first and build registers of their
 * own, so none depends on the shared instance; the last one tries Instance in a child process. A
 * register enumerates in its constructor, so adapters, faults and the debug output capture must be
 * in place before it is built. ExpectError compares an error's text, the method that threw it and,
 * where given, its code.
 */
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NmHardwareInformation;
using NmError::CmIntegrityError;
using NmHardwareInformation::NmTest::ExpectError;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;

namespace
{
// The start of the method names that the errors carry. Tests append the method that throws, which
// is not always the one they call.
const std::string Method = "NmHardwareInformation::CmDX11Information::";

std::string Name(const SmDX11DeviceInfo& entry)
{
    return FieldText(entry.m_description.Description);
}
} // namespace

TEST(DX11Information, TheDefaultMachineGivesDeviceEntriesOnItsSoftwareAdapter)
{
    CmD3D11FaultScope scope;
    CmDX11Information information;
    // Nothing has been injected, so the register finds the simulated machine's default: one
    // software adapter without outputs.
    const std::vector<std::shared_ptr<SmDX11DeviceInfo>> adapters = information.GetAllAdapters();
    ASSERT_EQ(1u, adapters.size());
    const SmDX11DeviceInfo& own = *adapters[0];
    EXPECT_EQ("Basic Render Driver", Name(own));
    EXPECT_EQ(0x1414u, own.m_description.VendorId);
    EXPECT_EQ(0, own.m_dx11Index);
    EXPECT_TRUE(own.m_outputs.empty());
    EXPECT_TRUE(own.m_adapter);
    EXPECT_FALSE(own.m_device);
    EXPECT_FALSE(own.m_context);

    const auto first = information.CreateDeviceByAdapterId(own.m_description.AdapterLuid);
    const auto second = information.CreateDeviceByDX11Index(0);
    // Both entries are copies of the same register entry. The lock is compared by pointer: work on
    // either device has to exclude work on the other, which needs one shared lock and not two
    // alike.
    for (const auto& entry : {first, second})
    {
        EXPECT_TRUE(entry->m_device && entry->m_context);
        EXPECT_EQ(own.m_lock, entry->m_lock);
        EXPECT_EQ(own.m_adapter, entry->m_adapter);
        EXPECT_EQ("Basic Render Driver", Name(*entry));
    }
    // Each call makes a new device, also for the same adapter.
    EXPECT_NE(first->m_device, second->m_device);
    EXPECT_NE(first->m_context.Get(), second->m_context.Get());
    EXPECT_FALSE(own.m_device) << "the register's entry stays without device";

    // Position 0 exists but has no outputs, while position 1 is past the end of the list, so the
    // two calls reach different checks and texts.
    ExpectError<CmIntegrityError>([&] { information.GetDeviceFirstOutputNameByIndex(0); },
                                  "Device output name for index: 0 not found in the list.",
                                  Method + "GetDeviceFirstOutputNameByIndex", 2);
    ExpectError<CmIntegrityError>([&] { information.GetDeviceFirstOutputNameByIndex(1); },
                                  "Device with index: 1 not found in the list.",
                                  Method + "GetDeviceFirstOutputNameByIndex", 2);
    ExpectError<CmIntegrityError>([&] { information.CreateDeviceByDX11Index(1); },
                                  "Device with DX11 index: 1 not found in the list.",
                                  Method + "CreateDeviceByDX11Index", 2);
    ExpectError<CmIntegrityError>(
        [&] {
            // Low part 5 and high part -1 give -1 * 4294967296 + 5 = -4294967291, which shows that
            // the high part keeps its sign in the text.
            information.CreateDeviceByAdapterId({5, -1});
        },
        "Device with AdapterId : -4294967291 not found in the list.", Method + "CreateDeviceByAdapterId", 2);
}

TEST(DX11Information, TheAdapterWithMostOutputsIsTheFirstOfThoseWithMost)
{
    CmD3D11FaultScope scope;
    // Output counts 1, 2 and 2: the second adapter has to win over the third, which only equals
    // it. The LUID low parts 11, 12 and 13 tell them apart.
    CmD3D11Faults::InjectAdapters(
        {Adapter(u"One", 0x8086, 11, 1), Adapter(u"Two", 0x10DE, 12, 2), Adapter(u"Also two", 0x10DE, 13, 2)});
    CmDX11Information information;
    EXPECT_EQ("Two", Name(*information.GetDX11DeviceInfoWithMostDisplaysAttached()));
    EXPECT_EQ(12u, information.GetAdapterIdWithMostDisplaysAttached().LowPart);
    EXPECT_EQ(1, information.GetDeviceIndexWithMostDisplaysAttached());
    const auto device = information.CreateDeviceWithMostDisplaysAttached();
    EXPECT_EQ("Two", Name(*device));
    EXPECT_TRUE(device->m_device);
    // The simulated names end in the LUID's low part followed by the output's number, so
    // DISPLAY120 is output 0 of adapter 12.
    EXPECT_EQ("\\\\.\\DISPLAY120", information.GetDeviceFirstOutputNameByIndex(1));
    EXPECT_EQ("\\\\.\\DISPLAY110", information.GetDeviceFirstOutputNameByIndex(0));
}

TEST(DX11Information, AMachineWithoutAdaptersHasAnEmptyRegister)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({});
    // Finding no adapter is no failure for the constructor; the errors come from the queries.
    CmDX11Information information;
    ExpectError<CmIntegrityError>([&] { information.GetAllAdapters(); }, "No DX11 devices were detected.",
                                  Method + "GetAllAdapters", 2);
    // The three calls after the first one fail inside this shared method, so their errors name it
    // and not the method called.
    const std::string most = Method + "GetDX11DeviceInfoWithMostDisplaysAttached";
    ExpectError<CmIntegrityError>([&] { information.GetDX11DeviceInfoWithMostDisplaysAttached(); },
                                  "No DX11 devices detected.", most, 2);
    ExpectError<CmIntegrityError>([&] { information.GetAdapterIdWithMostDisplaysAttached(); },
                                  "No DX11 devices detected.", most, 2);
    ExpectError<CmIntegrityError>([&] { information.GetDeviceIndexWithMostDisplaysAttached(); },
                                  "No DX11 devices detected.", most, 2);
    ExpectError<CmIntegrityError>([&] { information.CreateDeviceWithMostDisplaysAttached(); },
                                  "No DX11 devices detected.", most, 2);
}

TEST(DX11Information, AnAdapterWithoutDescriptionIsLeftOutAndKeepsItsIndex)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({Adapter(u"Broken", 0x10DE, 1), Adapter(u"Working", 0x8086, 2)});
    // Hits one call only, the one for the first adapter; the second adapter still gets its
    // description.
    CmD3D11Faults::Inject(EmD3D11Call::GetAdapterDescription, E_FAIL);
    CmDX11Information information;
    const auto adapters = information.GetAllAdapters();
    ASSERT_EQ(1u, adapters.size());
    EXPECT_EQ("Working", Name(*adapters[0]));
    // The remaining entry is at position 0 of the list but keeps DX11 index 1, and the lookup
    // below has to find it by that 1.
    EXPECT_EQ(1, adapters[0]->m_dx11Index);
    EXPECT_EQ("Working", Name(*information.CreateDeviceByDX11Index(1)));
}

TEST(DX11Information, EnumerationFailuresStopThePopulationWithTheirTexts)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({Adapter(u"One", 0x10DE, 1, 1), Adapter(u"Two", 0x10DE, 2, 1)});
    // The first adapter's output description succeeds and the second's fails, so the error has to
    // name index 1.
    CmD3D11Faults::Inject(EmD3D11Call::GetOutputDescription, E_FAIL, 1, 1);
    ExpectError<CmIntegrityError>([] { CmDX11Information information; },
                                  "Could not get output descriptor for adapter with index: 1",
                                  Method + "PopulateDX11Adapters", 1);

    // The failed register above is gone, and the new one needs a factory of its own, which is
    // where this fault strikes.
    CmD3D11Faults::Inject(EmD3D11Call::CreateFactory, E_FAIL);
    ExpectError<NmError::CmError>([] { CmDX11Information information; }, "Fail in creating IDXGIFactory1!",
                                  Method + "CreateDxFactory");

    // An output enumeration that fails otherwise than by its end is reported and ends the outputs.
    NmPlatform::CmDebugOutputCapture capture;
    // Fails the first adapter's first request only. That adapter stays in the list without
    // outputs, and the second still gets its one.
    CmD3D11Faults::Inject(EmD3D11Call::EnumOutputs, E_FAIL);
    CmDX11Information information;
    // E_FAIL is 0x80004005, which reads as -2147467259 when taken as a signed 32-bit number.
    EXPECT_NE(std::string::npos, capture.GetText().find("EnumOutputs() returned -2147467259\n"));
    const auto adapters = information.GetAllAdapters();
    ASSERT_EQ(2u, adapters.size());
    EXPECT_TRUE(adapters[0]->m_outputs.empty());
    EXPECT_EQ(1u, adapters[1]->m_outputs.size());
}

TEST(DX11Information, DeviceCreationFailuresNameTheAdapterAndTheCause)
{
    CmD3D11FaultScope scope;
    CmDX11Information information;
    const auto own = information.GetAllAdapters().front();
    std::ostringstream adapter;
    // The address changes from run to run, so the expected text is built with the same stream
    // formatting as the message.
    adapter << static_cast<const void*>(own->m_adapter.Get());
    CmD3D11Faults::Inject(EmD3D11Call::CreateDevice, E_OUTOFMEMORY);
    // The last argument checks that the failed call's result reaches the error as its system code.
    // Driver 0 in the text is D3D_DRIVER_TYPE_UNKNOWN.
    ExpectError<NmError::CmSystemError>([&] { information.CreateDeviceByDX11Index(0); },
                                        "Failed to create DX11 device on adapter: " + adapter.str() +
                                            " Description: Basic Render Driver Index: 0 Flags: 0 Driver: 0",
                                        Method + "CreateDX11DeviceAndContext", E_OUTOFMEMORY);
    // This time the device is created and the query for the newer context interface fails. Getting
    // that far also shows that the earlier failure did not spoil the register's entry.
    CmD3D11Faults::Inject(EmD3D11Call::QueryContext, E_NOINTERFACE);
    ExpectError<NmError::CmSystemError>([&] { information.CreateDeviceByDX11Index(0); },
                                        "Failed to query D3D11Device( Basic Render Driver) for D3D11DeviceContext.",
                                        Method + "CreateDX11DeviceAndContext", E_NOINTERFACE);
}

TEST(DX11Information, TheDumpListsEveryAdapterAndOutput)
{
    CmD3D11FaultScope scope;
    NmPlatform::SmD3D11Adapter display = Adapter(u"Card", 0x10DE, 9, 1);
    // A negative high part shows that it is printed as a signed number.
    display.m_description.AdapterLuid.HighPart = -2;
    CmD3D11Faults::InjectAdapters({CmD3D11Faults::BasicRenderDriver(), display});
    NmPlatform::CmDebugOutputCapture capture;
    CmDX11Information information;
    // Reads the list without printing it, so the capture holds exactly the one dump written by the
    // constructor.
    const auto adapters = information.GetAllAdapters();
    const auto pointer = [](const void* p)
    {
        std::ostringstream text;
        text << p;
        return text.str();
    };
    // The first adapter has no outputs, so the second adapter's heading follows its memory sizes
    // directly. Ids are decimal here: vendor 0x1414 is 5140 and 0x10DE is 4318.
    const std::string expected =
        "----- Dx11 DEVICE INFORMATION -----\r\n"
        "+------------- Adapter ----------------------\r\n"
        " Index: 0\r\n Adapter: " +
        pointer(adapters[0]->m_adapter.Get()) +
        "\r\n"
        "++------------ Adapter Description -----------\r\n"
        "++ DeviceId: 140\r\n++ VendorId: 5140\r\n++ SubSysId: 0\r\n++ AdapterLuid.HighPart: 0\r\n"
        "++ AdapterLuid.LowPart: 49374\r\n++ Description: Basic Render Driver\r\n++ Flags: 2\r\n++ Revision: 0\r\n"
        "++ DedicatedVideoMemory: 0 MB\r\n++ DedicatedSystemMemory: 0 MB\r\n++ SharedSystemMemory: 4096 MB\r\n"
        "+------------- Adapter ----------------------\r\n"
        " Index: 1\r\n Adapter: " +
        pointer(adapters[1]->m_adapter.Get()) +
        "\r\n"
        "++------------ Adapter Description -----------\r\n"
        "++ DeviceId: 4105\r\n++ VendorId: 4318\r\n++ SubSysId: 131081\r\n++ AdapterLuid.HighPart: -2\r\n"
        "++ AdapterLuid.LowPart: 9\r\n++ Description: Card\r\n++ Flags: 0\r\n++ Revision: 161\r\n"
        "++ DedicatedVideoMemory: 2048 MB\r\n++ DedicatedSystemMemory: 0 MB\r\n++ SharedSystemMemory: 8192 MB\r\n"
        "+++------------ Adapter Output Description -----------\r\n"
        "+++ DeviceName: \\\\.\\DISPLAY90\r\n+++ AttachedToDesktop: 1\r\n+++ top: 0\r\n+++ left: 0\r\n"
        "+++ bottom: 1080\r\n+++ right: 1920\r\n+++ Rotation: 1\r\n+++ Monitor(handle): " +
        pointer(display.m_outputs[0].Monitor) +
        "\r\n"
        "-----------------------------\r\n";
    EXPECT_EQ(expected, capture.GetText());
}

TEST(DX11Information, ARefreshEnumeratesAgainKeepsTheLastGenerationAndSetsTheEvent)
{
    CmD3D11FaultScope scope;
    CmDX11Information information;
    NmThread::CmCondition changed(false, true);
    NmThread::CmCondition other(false, true);
    information.RegisterAdapterChangedEvent(&changed);
    // Even the event already registered is refused a second time.
    ExpectError<CmIntegrityError>([&] { information.RegisterAdapterChangedEvent(&changed); },
                                  "Only one adapter change event can be registered",
                                  Method + "RegisterAdapterChangedEvent", 2);
    // The refused call must leave the registered event in place, which the first refresh below
    // confirms by setting it.
    ExpectError<CmIntegrityError>([&] { information.UnregisterAdapterChangedEvent(&other); },
                                  "Event is not the same as the current registered one",
                                  Method + "UnregisterAdapterChangedEvent", 2);

    // A weak pointer, so that the test itself does not keep the entry alive and its expiry shows
    // when the register lets go of it.
    std::weak_ptr<SmDX11DeviceInfo> first = information.GetAllAdapters().front();
    const auto handedOut = information.CreateDeviceByDX11Index(0);
    // The new adapter comes first, so the software adapter moves from index 0 to index 1.
    CmD3D11Faults::InjectAdapters({Adapter(u"Added", 0x10DE, 21, 1), CmD3D11Faults::BasicRenderDriver()});
    information.RefreshAdapters();
    EXPECT_TRUE(changed.IsSet());
    EXPECT_FALSE(other.IsSet());
    const auto adapters = information.GetAllAdapters();
    ASSERT_EQ(2u, adapters.size());
    EXPECT_EQ("Added", Name(*adapters[0]));
    EXPECT_EQ(1, adapters[1]->m_dx11Index);
    EXPECT_FALSE(first.expired()) << "kept until the next refresh";
    // The handed out entry is a copy with its own references, so it keeps its device whatever the
    // register drops.
    EXPECT_TRUE(handedOut->m_device && handedOut->m_context);

    // The second refresh overwrites the previous generation with the list of the first refresh,
    // which releases the original entry.
    information.RefreshAdapters();
    EXPECT_TRUE(first.expired());
    // Reading the event also resets it: it was read after the first refresh, so it is set here by
    // the second. This read clears it again, so the check after the third refresh shows that an
    // unregistered event is left alone.
    EXPECT_TRUE(changed.IsSet());
    information.UnregisterAdapterChangedEvent(&changed);
    information.RefreshAdapters();
    EXPECT_FALSE(changed.IsSet());
    // Unregistering has freed the place, so a different event can now be registered.
    information.RegisterAdapterChangedEvent(&other);
}

TEST(DX11Information, TheInstanceIsPublishedOnlyOnceBuiltAndIsOneForAllThreads)
{
    // In this style the child runs the test program anew instead of going on from a copy of this
    // process, which suits a child that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A process of its own, so the instance is not there yet.
    EXPECT_EXIT(
        {
            CmD3D11Faults::Inject(EmD3D11Call::CreateFactory, E_FAIL);
            bool failed = false;
            try
            {
                // The injected failure makes the first build throw. The eight threads started
                // later must then build the register on a new try and all get the same pointer.
                // The child exits with 0 only if this call threw, the eight pointers are equal and
                // not null, and the register lists one adapter.
                CmDX11Information::Instance();
            }
            catch (const NmError::CmError&)
            {
                // Without this mark, a first call that wrongly succeeded would go unnoticed, as
                // the later calls would return its register.
                failed = true;
            }
            CmD3D11Faults::Clear();
            std::vector<CmDX11Information*> seen(8, nullptr);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&seen, i] { seen[i] = CmDX11Information::Instance(); });
            for (std::thread& thread : threads)
                thread.join();
            bool same = seen[0] != nullptr;
            for (CmDX11Information* instance : seen)
                same = same && instance == seen[0];
            std::exit(failed && same && seen[0]->GetAllAdapters().size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
