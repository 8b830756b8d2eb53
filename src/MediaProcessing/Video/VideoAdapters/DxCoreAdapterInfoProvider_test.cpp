/*
 * Checks the provider with adapters and call failures injected through CmD3D11Faults. Each test
 * opens a fault scope before it makes a provider, so the scope outlives the provider and the
 * unloading falls within it. Records turns an answer into one string, which lets a single
 * comparison cover order, LUID and flag.
 */
#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfoProvider.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeIntel.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Primitives/Library/LibraryError.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;

// "luid:integrated" per record, in order.
std::string Records(const std::vector<SmDxCoreAdapterInfo>& records)
{
    // Each record ends with a space, so the expected texts do too: low part 5, high part 3 and
    // integrated give "5/3:1 ".
    std::string text;
    for (const SmDxCoreAdapterInfo& record : records)
        text += std::to_string(record.m_luid.LowPart) + "/" + std::to_string(record.m_luid.HighPart) + ":" +
                (record.m_isIntegrated ? "1 " : "0 ");
    return text;
}

// The software rasteriser, a discrete GPU and an integrated one.
std::vector<NmPlatform::SmD3D11Adapter> Machine()
{
    NmPlatform::SmD3D11Adapter integrated = Adapter(u"Iris", 0x8086, 5);
    integrated.m_isIntegrated = true;
    // A high part other than 0 shows whether the whole LUID is carried over.
    integrated.m_description.AdapterLuid.HighPart = 3;
    // The order counts: the tests refer to these adapters by position, through skip and
    // EnumeratedAdapter.
    return {CmD3D11Faults::BasicRenderDriver(), Adapter(u"GeForce", 0x10DE, 4), integrated};
}

TEST(DxCoreAdapterInfoProvider, OneRecordPerAdapterUnlessItsCallsFail)
{
    // The first skip calls succeed, then count calls fail. An adapter is asked for three
    // properties, LUID, integrated and hardware, so skip 8 passes six for the first two adapters
    // and two for the third, whose hardware flag then fails.
    const struct
    {
        const char* name;
        EmD3D11Call call;
        uint32_t count;
        uint32_t skip;
        std::string records;
    } cases[] = {
        {"no failure", EmD3D11Call::Count, 0, 0, "49374/0:1 4/0:0 5/3:1 "},
        {"factory", EmD3D11Call::CreateDxCoreFactory, 1, 0, ""},
        {"list", EmD3D11Call::CreateDxCoreAdapterList, 1, 0, ""},
        {"second adapter", EmD3D11Call::GetDxCoreAdapter, 1, 1, "49374/0:1 5/3:1 "},
        {"first adapter's luid", EmD3D11Call::GetDxCoreProperty, 1, 0, "4/0:0 5/3:1 "},
        {"first adapter's integrated flag", EmD3D11Call::GetDxCoreProperty, 1, 1, "4/0:0 5/3:1 "},
        {"third adapter's hardware flag", EmD3D11Call::GetDxCoreProperty, 1, 8, "49374/0:1 4/0:0 "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmD3D11FaultScope scope;
        CmD3D11Faults::InjectAdapters(Machine());
        // The first case injects nothing; its call value just fills the field.
        if (c.count != 0)
            CmD3D11Faults::Inject(c.call, E_FAIL, c.count, c.skip);
        CmDxCoreAdapterInfoProvider provider;
        // Availability depends on loading the library alone, so it holds even where the factory or
        // the list fails.
        EXPECT_TRUE(provider.IsAvailable());
        EXPECT_EQ(c.records, Records(provider.GetAdapterInfos()));
    }
}

TEST(DxCoreAdapterInfoProvider, LoadsOnceAndWithoutTheLibraryHasNoRecords)
{
    CmD3D11FaultScope scope;
    {
        CmDxCoreAdapterInfoProvider provider;
        EXPECT_EQ("49374/0:1 ", Records(provider.GetAdapterInfos()));
        EXPECT_EQ("49374/0:1 ", Records(provider.GetAdapterInfos()));
        EXPECT_TRUE(provider.IsAvailable());
        // Three questions to the provider, one load.
        EXPECT_EQ(1u, CmD3D11Faults::CallCount(EmD3D11Call::LoadDxCore));
    }
    CmD3D11Faults::Inject(EmD3D11Call::LoadDxCore, E_FAIL, 1);
    CmDxCoreAdapterInfoProvider missing;
    EXPECT_FALSE(missing.IsAvailable());
    EXPECT_TRUE(missing.GetAdapterInfos().empty());
    // The injected failure covers one call, so a second attempt to load would succeed and bring
    // records; the empty answer shows that the first outcome is kept.
    EXPECT_TRUE(missing.GetAdapterInfos().empty());
    // One load by the first provider and one failed attempt by this one.
    EXPECT_EQ(2u, CmD3D11Faults::CallCount(EmD3D11Call::LoadDxCore));
    try
    {
        CmD3D11Faults::Inject(EmD3D11Call::LoadDxCore, E_FAIL, 1);
        // Called directly, because EnsureLoaded catches this error on the way through the other
        // methods.
        CmDxCoreAdapterInfoProvider().LoadDxCore();
        ADD_FAILURE() << "no error";
    }
    catch (const NmLibrary::CmLibraryError& e)
    {
        EXPECT_EQ("Error loading library 'dxcore.dll'!", e.GetMessage());
        EXPECT_EQ(NmLibrary::LibraryErrorLoad, e.GetErrorCode());
    }
}

TEST(DxCoreAdapterInfoProvider, AMissingFactoryExportPassesTheLookupError)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::Inject(EmD3D11Call::FindDxCoreExport, E_FAIL, 1);
    CmDxCoreAdapterInfoProvider provider;
    try
    {
        provider.GetAdapterInfos();
        ADD_FAILURE() << "no error";
    }
    catch (const NmLibrary::CmLibraryError& e)
    {
        EXPECT_EQ(NmLibrary::LibraryErrorLookup, e.GetErrorCode());
        EXPECT_NE(std::string::npos, e.GetMessage().find("DXCoreCreateAdapterFactory"));
    }
    // The injected failure is used up and the library still loaded, so the same provider now
    // answers.
    EXPECT_EQ("49374/0:1 ", Records(provider.GetAdapterInfos()));
}

TEST(DxCoreAdapterInfoProvider, TheIntelAdapterTakesItsIntegratedFlagFromTheRecords)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmDeveloperRegistry registry;
    CmD3D11Faults::InjectAdapters(Machine());
    // The provider ends with this statement; the records are plain values and remain usable.
    const std::vector<SmDxCoreAdapterInfo> records = CmDxCoreAdapterInfoProvider().GetAdapterInfos();
    // Position 2 is the integrated adapter of Machine, position 1 the discrete one.
    EXPECT_TRUE(CmVideoAdapterNativeIntel(NmPlatform::NmD3D11Test::EnumeratedAdapter(2), false, records, 90, 95)
                    .IsIntegrated());
    EXPECT_FALSE(CmVideoAdapterNativeIntel(NmPlatform::NmD3D11Test::EnumeratedAdapter(1), false, records, 90, 95)
                     .IsIntegrated());
}
} // namespace
} // namespace NmMediaProcessing
