#include "Platform/MediaSdk/EmulatedMediaSdkTestSupport.h"
#include "Platform/MediaSdk/MediaSdkSession.h"

#include <gtest/gtest.h>

namespace NmPlatform
{
namespace
{
TEST(MediaSdk, TheDispatcherOpensNoSessionWithoutAnIntelGpuAndKnowsNoAdapters)
{
    // This machine has no Intel GPU: the dispatcher finds no implementation to open.
    for (const mfxIMPL implementation : {mfxIMPL{MFX_IMPL_SOFTWARE}, mfxIMPL{MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D11}})
    {
        MFXVideoSession session;
        mfxInitParam parameters{};
        parameters.Implementation = implementation;
        parameters.Version.Major = 1;
        EXPECT_EQ(MFX_ERR_UNSUPPORTED, session.InitEx(parameters)) << implementation;
    }
    mfxU32 count = 7;
    EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().QueryAdaptersNumber(&count));
    EXPECT_EQ(0u, count);
}

TEST(MediaSdk, TheSeamReplacesTheTableUntilCleared)
{
    {
        NmMediaSdkTest::CmEmulatedMediaSdkScope emulation;
        NmMediaSdkTest::CmEmulatedMediaSdk::State().m_adapters = {NmMediaSdkTest::Adapter(0x3e92, 0)};
        mfxU32 count = 0;
        EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().QueryAdaptersNumber(&count));
        EXPECT_EQ(1u, count);
        MFXVideoSession session;
        mfxInitParam parameters{};
        parameters.Implementation = MFX_IMPL_SOFTWARE;
        EXPECT_EQ(MFX_ERR_NONE, session.InitEx(parameters));
        EXPECT_EQ(1u, NmMediaSdkTest::CmEmulatedMediaSdk::State().m_openSessions);
    }
    EXPECT_EQ(&DispatcherMediaSdkCalls(), &MediaSdkCalls());
}
} // namespace
} // namespace NmPlatform
