/*
 * Tests the behaviour that Direct3D adapters inherit: the printed description, monitors, load
 * classes, vendor lookup, updates and device sharing. A minimal subclass fills in the rest, so the
 * checks reach the base class. Each test opens a fault scope, describes its GPUs or failures to
 * the emulated Direct3D where it needs them, and builds the subclass on an enumerated adapter. The
 * order matters, since the constructor reads and prints the description at once.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDxRenderOnly.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/SystemError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmComPtr;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;
using NmPlatform::NmD3D11Test::EnumeratedAdapter;
using NmVideoAdapterTest::ExpectIntegrityError;

// The shared part alone, with thresholds 90 and 95.
class CmPlainAdapter : public CmVideoAdapterDx
{
public:
    explicit CmPlainAdapter(CmComPtr<IDXGIAdapter1> adapter, bool isDefault = false)
        : CmVideoAdapterDx(std::move(adapter), isDefault, false, 90, 95)
    {
    }
    SmAdapterLoad GetLoad() const override { return {}; }
    bool CanDecode(const SmStreamCodecInfo&) const override { return false; }
    std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t, bool, std::shared_ptr<ImVideoAdapter>) override
    {
        return nullptr;
    }
};

// Formats the address with the standard stream, whose pointer format depends on the library, so
// the expected text follows the platform the test runs on.
std::string Pointer(uint64_t value)
{
    std::ostringstream text;
    text << reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
    return text.str();
}

TEST(VideoAdapterDx, PrintsItsDescriptionWithPlaceholdersForOutputsThatCannotBeDescribed)
{
    CmD3D11FaultScope scope;
    // The 7 returns as the low part of the LUID and within two ids: 0x1000 + 7 = 4103 for the
    // device and 0x20000 + 7 = 131079 for the subsystem. The 3 is the number of outputs.
    NmPlatform::SmD3D11Adapter gpu = Adapter(u"Quadro \u00e9", 0x10DE, 7, 3);
    gpu.m_description.AdapterLuid.HighPart = -2;
    gpu.m_description.DedicatedVideoMemory = (SIZE_T{3} << 20) + 0xFFFFF; // whole MiB only
    // Sizes are cut down to whole MiB, not rounded: half a MiB prints as 0, and the video memory
    // above, one byte short of 4 MiB, prints as 3.
    gpu.m_description.DedicatedSystemMemory = SIZE_T{1} << 19;
    gpu.m_description.Flags = 0;
    CmD3D11Faults::InjectAdapters({gpu});
    // The second and third outputs cannot be described.
    CmD3D11Faults::Inject(EmD3D11Call::GetOutputDescription, E_FAIL, 2, 1);
    const CmComPtr<IDXGIAdapter1> dxgi = EnumeratedAdapter(0);

    // The capture has to be open before the adapter is built, because the constructor itself
    // prints the description.
    NmPlatform::CmDebugOutputCapture capture;
    CmPlainAdapter adapter(dxgi, true);

    // Output 0 keeps its injected handle. Outputs 1 and 2 fail and get the handles -1 and -2, so
    // they still count as monitors, stay distinct and can be looked up like real ones.
    const uint64_t monitor = reinterpret_cast<uintptr_t>(gpu.m_outputs[0].Monitor);
    const std::string output = "+++------------ Adapter Output Description -----------\r\n+++ Monitor(handle): ";
    // The whole text is compared, so a change of wording, spacing or CR LF line ends fails here.
    // The name arrives as UTF-16 and is printed as UTF-8, which turns U+00E9 into the bytes C3 A9.
    const std::string expected = "----- Dx11 DEVICE INFORMATION -----\r\n"
                                 "+------------- Adapter ----------------------\r\n"
                                 " Adapter: " +
                                 Pointer(reinterpret_cast<uintptr_t>(dxgi.Get())) +
                                 "\r\n"
                                 " Default: true\r\n"
                                 " Hardware: true\r\n"
                                 "++------------ Adapter Description -----------\r\n"
                                 "++ DeviceId: 4103\r\n"
                                 "++ VendorId: 4318\r\n"
                                 "++ SubSysId: 131079\r\n"
                                 "++ AdapterLuid.HighPart: -2\r\n"
                                 "++ AdapterLuid.LowPart: 7\r\n"
                                 "++ Description: Quadro \xc3\xa9\r\n"
                                 "++ Flags: 0\r\n"
                                 "++ Revision: 161\r\n"
                                 "++ DedicatedVideoMemory: 3 MB\r\n"
                                 "++ DedicatedSystemMemory: 0 MB\r\n"
                                 "++ SharedSystemMemory: 8192 MB\r\n"
                                 "++ NumberOfMonitors : 3\r\n" +
                                 output + Pointer(monitor) + "\r\n" + output + Pointer(static_cast<uint64_t>(-1)) +
                                 "\r\n" + output + Pointer(static_cast<uint64_t>(-2)) +
                                 "\r\n-----------------------------\r\n";
    EXPECT_EQ(expected, capture.GetText());

    EXPECT_EQ(3u, adapter.GetNumberOfMonitors());
    EXPECT_TRUE(adapter.HasMonitor(monitor));
    EXPECT_TRUE(adapter.HasMonitor(static_cast<uint64_t>(-2)));
    EXPECT_FALSE(adapter.HasMonitor(static_cast<uint64_t>(-3)));
    EXPECT_EQ("Quadro \xc3\xa9", adapter.GetName());
    EXPECT_EQ(0x1007u, adapter.GetDeviceId());
    EXPECT_EQ(0x20007u, adapter.GetSubSysId());
    EXPECT_EQ(7u, adapter.GetLuid().LowPart);
    EXPECT_EQ(-2, adapter.GetLuid().HighPart);
}

TEST(VideoAdapterDx, AnAdapterWithoutOutputsDrivesNoMonitor)
{
    CmD3D11FaultScope scope;
    // With no list injected, index 0 is the default GPU of the emulation, which has no outputs.
    CmPlainAdapter adapter(EnumeratedAdapter(0));
    EXPECT_EQ(0u, adapter.GetNumberOfMonitors());
    EXPECT_FALSE(adapter.HasMonitor(0));
    EXPECT_FALSE(adapter.HasMonitor(static_cast<uint64_t>(-1)));
}

TEST(VideoAdapterDx, ConstructionNeedsAnAdapterWithADescription)
{
    CmD3D11FaultScope scope;
    ExpectIntegrityError([] { CmPlainAdapter adapter(nullptr); }, 2,
                         "CmVideoAdapterDx could not be created, it must receive a valid DXGI Adapter");
    const CmComPtr<IDXGIAdapter1> dxgi = EnumeratedAdapter(0);
    // Injected after the enumeration so that the failure meets the constructor's own request for
    // the description.
    CmD3D11Faults::Inject(EmD3D11Call::GetAdapterDescription, E_FAIL);
    ExpectIntegrityError([&] { CmPlainAdapter adapter(dxgi); }, 2,
                         "CmVideoAdapterDx could not get Desc1 from the provided DXGI adapter");
}

TEST(VideoAdapterDx, LoadClassesByTheThresholds)
{
    CmD3D11FaultScope scope;
    CmPlainAdapter adapter(EnumeratedAdapter(0));
    // Both thresholds are 0. No unsigned load lies below 0 and none fits between 0 and 0, so even
    // an idle adapter is overloaded.
    CmVideoAdapterDxRenderOnly renderOnly(EnumeratedAdapter(0), false, {});
    const auto regular = ImVideoAdapter::regular;
    const auto fully = ImVideoAdapter::fully_loaded;
    const auto over = ImVideoAdapter::overloaded;
    // A value beyond the three classes matches at no load; it must not fall through to one of
    // them.
    const auto unknown = static_cast<ImVideoAdapter::load_class_t>(3);
    // The classes split the range without overlap: regular is below the first threshold, fully
    // loaded runs from the first up to but not including the second, and overloaded starts at the
    // second. With 90 and 95, load 89 is regular, 90 and 94 are fully loaded, and 95 is
    // overloaded.
    const struct
    {
        uint32_t load;
        ImVideoAdapter::load_class_t loadClass;
        bool plain;      // thresholds 90 and 95
        bool renderOnly; // thresholds 0 and 0
    } cases[] = {
        {0, regular, true, false},   {89, regular, true, false},   {89, fully, false, false},
        {90, regular, false, false}, {90, fully, true, false},     {94, fully, true, false},
        {94, over, false, true},     {95, fully, false, false},    {95, over, true, true},
        {100, over, true, true},     {0, over, false, true},       {0, fully, false, false},
        {50, unknown, false, false}, {100, unknown, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.load) + " in class " + std::to_string(c.loadClass));
        EXPECT_EQ(c.plain, adapter.IsInLoadClass(c.load, c.loadClass));
        EXPECT_EQ(c.renderOnly, renderOnly.IsInLoadClass(c.load, c.loadClass));
    }
}

TEST(VideoAdapterDx, VendorsByVendorId)
{
    const struct
    {
        uint32_t vendorId;
        ImVideoAdapter::vendor_t vendor;
    } cases[] = {
        {0x8086, ImVideoAdapter::intel},     {0x8087, ImVideoAdapter::intel}, {0x163C, ImVideoAdapter::intel},
        {0x10DE, ImVideoAdapter::nvidia},    {0x1002, ImVideoAdapter::amd},   {0x1022, ImVideoAdapter::amd},
        {0x1414, ImVideoAdapter::microsoft},
    };
    CmD3D11FaultScope scope;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vendorId);
        CmD3D11Faults::InjectAdapters({Adapter(u"GPU", c.vendorId, 1)});
        EXPECT_EQ(c.vendor, CmPlainAdapter(EnumeratedAdapter(0)).GetVendor());
    }
    CmD3D11Faults::InjectAdapters({Adapter(u"GPU", 0x5143, 1)});
    // An unlisted vendor id does not stop construction. The error, with code 0, comes when the
    // vendor is asked for.
    CmPlainAdapter unknown(EnumeratedAdapter(0));
    ExpectIntegrityError([&] { unknown.GetVendor(); }, 0, "GPU Vendor not supported");
}

TEST(VideoAdapterDx, UpdateTakesTheDefaultFlagAndMonitorsOfTheSameAdapterOnly)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({Adapter(u"First", 0x10DE, 1, 0), Adapter(u"Second", 0x10DE, 2, 1)});
    CmPlainAdapter adapter(EnumeratedAdapter(0), false);
    auto other = std::make_shared<CmPlainAdapter>(EnumeratedAdapter(1), true);
    // The refusal leaves the adapter as it was: the flag stays false and the monitor count stays
    // 0, although the other adapter is the default and has a monitor.
    ExpectIntegrityError([&] { adapter.UpdateAdapter(other); }, 2, "Provided Adapter is not correct");
    EXPECT_FALSE(adapter.IsDefault());
    EXPECT_EQ(0u, adapter.GetNumberOfMonitors());

    // The same adapter, enumerated again with a monitor attached and first in the list.
    CmD3D11Faults::InjectAdapters({Adapter(u"First", 0x10DE, 1, 2)});
    auto refreshed = std::make_shared<CmPlainAdapter>(EnumeratedAdapter(0), true);
    // Opened after the refreshed adapter has printed its own description, so the text found below
    // comes from UpdateAdapter, which prints the adapter again with its new values.
    NmPlatform::CmDebugOutputCapture capture;
    adapter.UpdateAdapter(refreshed);
    EXPECT_TRUE(adapter.IsDefault());
    EXPECT_EQ(2u, adapter.GetNumberOfMonitors());
    EXPECT_TRUE(adapter.HasMonitor(0x10011));
    EXPECT_NE(std::string::npos, capture.GetText().find(" Default: true\r\n"));
    EXPECT_NE(std::string::npos, capture.GetText().find("++ NumberOfMonitors : 2\r\n"));
}

TEST(VideoAdapterDx, SharedDevicePoolsShareOneDeviceAndOthersMakeTheirOwn)
{
    CmD3D11FaultScope scope;
    CmPlainAdapter adapter(EnumeratedAdapter(0), true);
    // The first call creates the shared device and the second reuses it. The pools themselves are
    // separate objects, and the differing flag has no effect on the device.
    const auto shared1 = adapter.CreateSurfacePoolOnSharedDevice(true);
    const auto shared2 = adapter.CreateSurfacePoolOnSharedDevice(false);
    EXPECT_NE(shared1, shared2);
    EXPECT_EQ(shared1->DeviceInfo()->m_device.Get(), shared2->DeviceInfo()->m_device.Get());
    EXPECT_EQ(adapter.GetSharedDeviceInfo(), shared1->DeviceInfo());
    EXPECT_EQ(0, shared1->DeviceInfo()->m_dx11Index);

    const auto own1 = adapter.CreateSurfacePool(true);
    const auto own2 = adapter.CreateSurfacePool(true);
    EXPECT_NE(own1->DeviceInfo()->m_device.Get(), own2->DeviceInfo()->m_device.Get());
    EXPECT_NE(own1->DeviceInfo()->m_device.Get(), shared1->DeviceInfo()->m_device.Get());
    // One shared device and two private ones: 1 + 2 = 3.
    EXPECT_EQ(3u, CmD3D11Faults::CallCount(EmD3D11Call::CreateDevice));
    EXPECT_NE(nullptr, own1->DeviceInfo()->m_context.Get());
}

TEST(VideoAdapterDx, AFailedSharedDeviceIsMadeAgainOnTheNextCall)
{
    CmD3D11FaultScope scope;
    CmPlainAdapter adapter(EnumeratedAdapter(0));
    CmD3D11Faults::Inject(EmD3D11Call::CreateDevice, E_OUTOFMEMORY);
    try
    {
        adapter.CreateSurfacePoolOnSharedDevice(true);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmSystemError& e)
    {
        EXPECT_NE(std::string::npos, e.GetMessage().find("Failed to create DX11 device on adapter: "));
        // The HRESULT is printed as a signed decimal: E_OUTOFMEMORY is 0x8007000E, which reads as
        // -2147024882 in 32 bits.
        EXPECT_NE(std::string::npos, e.GetMessage().find(" Description: Basic Render DriverError Code: -2147024882"));
    }
    // This time the device is created and the step after it fails, the query for its context,
    // which has a message of its own.
    CmD3D11Faults::Inject(EmD3D11Call::QueryContext, E_NOINTERFACE);
    try
    {
        adapter.CreateDeviceInfo();
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmSystemError& e)
    {
        EXPECT_NE(std::string::npos,
                  e.GetMessage().find("Failed to query D3D11Device( Basic Render Driver) for D3D11DeviceContext."));
    }
    // A failed attempt is not kept: with the injected errors used up, the same call as at the
    // start creates the shared device.
    EXPECT_NE(nullptr, adapter.CreateSurfacePoolOnSharedDevice(true));
    EXPECT_NE(nullptr, adapter.GetSharedDeviceInfo()->m_device.Get());
}
} // namespace
} // namespace NmMediaProcessing
