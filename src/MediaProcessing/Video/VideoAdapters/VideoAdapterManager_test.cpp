#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerTestSupport.h"
#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDxRenderOnly.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeIntel.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeNvidia.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "Platform/Window/WindowFaults.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmVideoAdapterTest::CmTestManager;
using NmVideoAdapterTest::Gpu;
using NmVideoAdapterTest::Names;

// The classes a load is in by the adapter's thresholds: "r" regular, "f" fully loaded, "o"
// overloaded.
std::string Classes(const ImVideoAdapter& adapter, uint32_t load)
{
    std::string classes;
    for (const auto& [loadClass, letter] :
         {std::pair{ImVideoAdapter::regular, 'r'}, std::pair{ImVideoAdapter::fully_loaded, 'f'},
          std::pair{ImVideoAdapter::overloaded, 'o'}})
    {
        if (adapter.IsInLoadClass(load, loadClass))
            classes += letter;
    }
    return classes;
}

TEST(VideoAdapterManager, OneAdapterOfItsKindPerLuidInLuidOrder)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    registry.Write({"AdapterSoftware-overLoaded=dword:60"});
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 5), Gpu(u"GeForce", 0x10DE, 7, -1),
                                   CmD3D11Faults::BasicRenderDriver(), Gpu(u"Radeon", 0x1002, 2, 1)});
    CmTestManager manager;
    manager.DetectAdapters();
    const auto adapters = manager.GetAdapters();
    const std::string software = CmVideoAdapterSoftware::ProcessorName().substr(0, 6);
    EXPECT_EQ("GeForc:-4294967289 Intel :5 " + software + ":49374 Radeon:4294967298 ", Names(adapters));
    ASSERT_EQ(4u, adapters.size());
    EXPECT_NE(nullptr, dynamic_cast<CmVideoAdapterNativeNvidia*>(adapters[0].get()));
    EXPECT_NE(nullptr, dynamic_cast<CmVideoAdapterNativeIntel*>(adapters[1].get()));
    EXPECT_NE(nullptr, dynamic_cast<CmVideoAdapterSoftware*>(adapters[2].get()));
    EXPECT_NE(nullptr, dynamic_cast<CmVideoAdapterDxRenderOnly*>(adapters[3].get()));
    EXPECT_TRUE(adapters[1]->IsDefault());
    EXPECT_FALSE(adapters[0]->IsDefault());

    // NVIDIA and Intel 90 and 95; software 70 and the 60 set, unchecked against each other;
    // render-only 0 and 0.
    const struct
    {
        size_t adapter;
        uint32_t load;
        const char* classes;
    } loads[] = {
        {0, 89, "r"}, {0, 90, "f"}, {0, 95, "o"},  {1, 89, "r"}, {1, 94, "f"},
        {1, 95, "o"}, {2, 59, "r"}, {2, 65, "ro"}, {2, 70, "o"}, {3, 0, "o"},
    };
    for (const auto& l : loads)
        EXPECT_EQ(l.classes, Classes(*adapters[l.adapter], l.load)) << l.adapter << " at " << l.load;

    const auto metrics = manager.GetAdapterMetrics();
    ASSERT_EQ(4u, metrics.size());
    EXPECT_EQ(-4294967289, metrics[0]->m_luid);
    EXPECT_EQ("GeForce", metrics[0]->m_adapterName);
    EXPECT_EQ(0u, metrics[2]->m_numberOfDecoders);
    const auto decoder = adapters[2]->GetDecoder(10, false, nullptr);
    EXPECT_EQ(1u, manager.GetAdapterMetrics()[2]->m_numberOfDecoders);
}

TEST(VideoAdapterManager, ARemoteSessionKeepsTheFirstOfAdaptersWithEqualIds)
{
    NmPlatform::SmD3D11Adapter first = Gpu(u"Intel A", 0x8086, 8);
    NmPlatform::SmD3D11Adapter second = Gpu(u"Intel B", 0x8086, 3);
    second.m_description.DeviceId = first.m_description.DeviceId;
    second.m_description.SubSysId = first.m_description.SubSysId;
    NmPlatform::SmD3D11Adapter other = Gpu(u"Intel C", 0x8086, 4);
    other.m_description.DeviceId = first.m_description.DeviceId;
    for (const bool remote : {false, true})
    {
        SCOPED_TRACE(remote);
        CmD3D11FaultScope scope;
        NmPlatform::CmWindowFaultScope window;
        NmTestSupport::CmDeveloperRegistry registry;
        NmPlatform::CmWindowFaults::InjectRemoteSession(remote);
        CmD3D11Faults::InjectAdapters({first, second, other});
        CmTestManager manager;
        manager.DetectAdapters();
        EXPECT_EQ(remote ? "Intel :4 Intel :8 " : "Intel :3 Intel :4 Intel :8 ", Names(manager.GetAdapters()));
        manager.UpdateAdapters();
        EXPECT_EQ(remote ? "Intel :4 Intel :8 " : "Intel :3 Intel :4 Intel :8 ", Names(manager.GetAdapters()));
    }
}

TEST(VideoAdapterManager, AnAdapterThatCannotBeBuiltIsLeftOut)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 1), Gpu(u"Intel B", 0x8086, 2)});
    CmD3D11Faults::Inject(EmD3D11Call::GetAdapterDescription, E_FAIL);
    CmTestManager manager;
    manager.DetectAdapters();
    EXPECT_EQ("Intel :2 ", Names(manager.GetAdapters()));
    manager.UpdateAdapters();
    EXPECT_EQ("Intel :1 Intel :2 ", Names(manager.GetAdapters()));
    // The second adapter's description fails this time; each Intel adapter reads it three times.
    CmD3D11Faults::Inject(EmD3D11Call::GetAdapterDescription, E_FAIL, 1, 3);
    const auto kept = manager.GetAdapters();
    manager.UpdateAdapters();
    EXPECT_EQ("Intel :1 ", Names(manager.GetAdapters()));
    EXPECT_EQ(kept[0], manager.GetAdapters()[0]);
}

TEST(VideoAdapterManager, RefreshesKeepTheObjectsOfAdaptersStillThere)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    registry.Write({"useFFmpegForHardwareIntel=dword:1"});
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 1), Gpu(u"Intel B", 0x8086, 2)});
    CmTestManager manager;
    manager.DetectAdapters();
    const auto before = manager.GetAdapters();
    ASSERT_EQ(2u, before.size());
    EXPECT_TRUE(before[0]->IsDefault());
    const auto decoder = before[1]->GetDecoder(10, false, nullptr);

    // A gone, B the default now, C new.
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel B", 0x8086, 2, 0), Gpu(u"Intel C", 0x8086, 3)});
    manager.UpdateAdapters();
    const auto after = manager.GetAdapters();
    EXPECT_EQ("Intel :2 Intel :3 ", Names(after));
    EXPECT_EQ(before[1], after[0]);
    EXPECT_TRUE(after[0]->IsDefault());
    EXPECT_EQ(1u, manager.GetAdapterMetrics()[0]->m_numberOfDecoders);
    // The adapter gone still serves whoever holds it.
    EXPECT_NE(nullptr, before[0]->CreateSurfacePoolOnSharedDevice(false));
    EXPECT_EQ("Intel A", before[0]->GetName());
}

TEST(VideoAdapterManager, SettingTheStopEventEndsAnEnumerationBeforeTheNextAdapter)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 1), Gpu(u"Intel B", 0x8086, 2)});
    CmTestManager manager;
    manager.m_stopAfter = 1;
    manager.DetectAdapters();
    EXPECT_EQ("Intel :1 ", Names(manager.GetAdapters()));
}

} // namespace
} // namespace NmMediaProcessing
