/*
 * Tests how statuses become exceptions and how the primitives are started. The start-up tests
 * inject a code path or a status and then call either Initialize, which runs each time, or the
 * constructor and EnsureInitialized, which obey the process-wide done flag. That flag outlives a
 * test, so the fixture clears the injected faults at the end.
 */
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/IPP/IPPError.h"

#include "Platform/Ipp/IppCore.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <new>

using NmIPP::CmAutoInitializeIPP;
using NmIPP::CmIPPError;

namespace
{
struct IPPStartup : ::testing::Test
{
    // Start-up runs again with the defaults, as the library's load ran it.
    void TearDown() override
    {
        NmPlatform::CmIppFaults::Clear();
        CmAutoInitializeIPP::EnsureInitialized();
    }
    NmPlatform::CmIppFaultScope faults;
};
} // namespace

TEST(IPPError, StatusesBecomeTheirExceptions)
{
    EXPECT_NO_THROW(NmIPP::ThrowIPPStatus(0));
    EXPECT_THROW(NmIPP::ThrowIPPStatus(-4), std::bad_alloc);
    EXPECT_THROW(NmIPP::ThrowIPPStatus(-9), std::bad_alloc);
    try
    {
        // A negative status that is not one of the two memory statuses, so it takes the general
        // branch.
        NmIPP::ThrowIPPStatus(-8);
        FAIL();
    }
    catch (const CmIPPError& e)
    {
        EXPECT_EQ(-8, e.GetStatus());
        EXPECT_EQ(2, e.GetErrorCode());
        EXPECT_EQ(std::string("Integrated Performance Primitives (IPP) error: ") + ippGetStatusString(-8),
                  e.GetMessage());
        // Position 0 means that the location begins with this text; the line number after it is
        // left open.
        EXPECT_EQ(0u, e.GetLocation().find("NmIPP::ThrowIPPStatus (line "));
        // A clone is a plain integrity error: the status does not travel.
        const auto clone = e.Clone();
        EXPECT_EQ(nullptr, dynamic_cast<const CmIPPError*>(clone.get()));
        const auto* integrity = dynamic_cast<const NmError::CmIntegrityError*>(clone.get());
        ASSERT_NE(nullptr, integrity);
        EXPECT_EQ(2, integrity->GetErrorCode());
        EXPECT_EQ(e.GetMessage(), integrity->GetMessage());
    }
}

TEST_F(IPPStartup, AcceptsOtherMakersAndAvoidsTheAvx2Code)
{
    EXPECT_TRUE(CmAutoInitializeIPP::Initialize());
    EXPECT_EQ("px", CmAutoInitializeIPP::GetCodePathTag());

    // Initialize reads the tag after the first start-up and, for "l9" or "h9", asks for the AVX
    // code, whose tag is "e9".
    NmPlatform::CmIppFaults::InjectCodePath("l9");
    EXPECT_TRUE(CmAutoInitializeIPP::Initialize());
    EXPECT_EQ("e9", CmAutoInitializeIPP::GetCodePathTag());
    NmPlatform::CmIppFaults::InjectCodePath("h9");
    EXPECT_TRUE(CmAutoInitializeIPP::Initialize());
    EXPECT_EQ("e9", CmAutoInitializeIPP::GetCodePathTag());
    // Not one of the replaced tags, so the choice stands.
    NmPlatform::CmIppFaults::InjectCodePath("y8");
    EXPECT_TRUE(CmAutoInitializeIPP::Initialize());
    EXPECT_EQ("y8", CmAutoInitializeIPP::GetCodePathTag());

    // This status is a warning that Initialize accepts like success; the error status below makes
    // it return false without throwing.
    NmPlatform::CmIppFaults::InjectStartupStatus(ippStsNonIntelCpu);
    EXPECT_TRUE(CmAutoInitializeIPP::Initialize());
    NmPlatform::CmIppFaults::InjectStartupStatus(ippStsCpuNotSupportedErr);
    EXPECT_FALSE(CmAutoInitializeIPP::Initialize());
}

TEST_F(IPPStartup, AFailedStartupIsReportedOnceAndNotRetried)
{
    // The library's globals have run the start-up already.
    EXPECT_NO_THROW(CmAutoInitializeIPP::EnsureInitialized());

    NmPlatform::CmIppFaults::InjectStartupStatus(ippStsCpuNotSupportedErr);
    // The done flag is still set, so the injected failure goes unnoticed until the flag is
    // cleared.
    EXPECT_NO_THROW(CmAutoInitializeIPP());
    CmAutoInitializeIPP::ClearDoneFlagForTesting();
    try
    {
        CmAutoInitializeIPP::EnsureInitialized();
        FAIL();
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ("Error detecting CPU type or detected type not supported!", e.GetMessage());
        EXPECT_EQ(0, e.GetErrorCode());
        // EnsureInitialized starts the primitives by constructing a temporary, so the location
        // names the constructor.
        EXPECT_EQ(0u, e.GetLocation().find("NmIPP::CmAutoInitializeIPP::CmAutoInitializeIPP (line "));
    }
    // The flag was set before the start-up failed, so these calls return at once although the
    // fault is still injected.
    EXPECT_NO_THROW(CmAutoInitializeIPP::EnsureInitialized());
    EXPECT_NO_THROW(CmAutoInitializeIPP());
}
