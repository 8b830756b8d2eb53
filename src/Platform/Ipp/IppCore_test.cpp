/*
 * Exercises start-up, status texts, allocation and the byte copy and set calls through their
 * public functions. The tests steer results through the fault seam, then check the returned
 * status, the library name or the memory itself. Injected state and the copy counter are shared by
 * the whole process, so the order of steps within a test matters.
 */
#include "Platform/Ipp/IppCore.h"
#include "Platform/Ipp/IppMemory.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
struct IppCore : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so each one gets its own scope.
    NmPlatform::CmIppFaultScope faults;
};

std::string CodePath()
{
    return ippsGetLibVersion()->Name;
}
} // namespace

TEST_F(IppCore, StartupChoosesTheDetectedCodePathOrFails)
{
    EXPECT_EQ(ippStsNoErr, ippInit());
    EXPECT_EQ("signal primitives, generic code (px)", CodePath());

    NmPlatform::CmIppFaults::InjectCodePath("l9");
    EXPECT_EQ(ippStsNoErr, ippInit());
    EXPECT_NE(std::string::npos, CodePath().find("(l9)"));
    EXPECT_EQ(ippStsNoErr, ippInitCpu(ippCpuAVX));
    EXPECT_NE(std::string::npos, CodePath().find("(e9)"));
    EXPECT_EQ(ippStsCpuNotSupportedErr, ippInitCpu(static_cast<IppCpuType>(1)));

    // The injected status replaces the normal result, whether it is a warning or an error.
    NmPlatform::CmIppFaults::InjectStartupStatus(ippStsNonIntelCpu);
    EXPECT_EQ(ippStsNonIntelCpu, ippInit());
    NmPlatform::CmIppFaults::InjectStartupStatus(ippStsCpuNotSupportedErr);
    EXPECT_EQ(ippStsCpuNotSupportedErr, ippInit());
}

TEST_F(IppCore, EveryStatusHasAText)
{
    EXPECT_EQ(std::string("ippStsNullPtrErr: Null pointer"), ippGetStatusString(ippStsNullPtrErr));
    EXPECT_EQ(std::string("ippStsNoErr: No errors"), ippGetStatusString(ippStsNoErr));
    // Unknown values are told apart by sign: negative ones read as errors, positive ones as
    // warnings.
    EXPECT_EQ(std::string("Unknown error status"), ippGetStatusString(-12345));
    EXPECT_EQ(std::string("Unknown warning status"), ippGetStatusString(12345));
}

TEST_F(IppCore, MemoryIsAlignedAndCanBeMadeToFail)
{
    for (int length : {1, 63, 64, 1000})
    {
        Ipp8u* block = ippsMalloc_8u(length);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
        // Touches the last requested byte, so the whole length has to be writable.
        block[length - 1] = 1;
        ippsFree(block);
    }
    EXPECT_EQ(nullptr, ippMalloc(0));
    EXPECT_EQ(nullptr, ippMalloc(-1));

    // Both allocators draw on one count: the first two calls use it up and the third succeeds.
    NmPlatform::CmIppFaults::InjectAllocationFailures(2);
    EXPECT_EQ(nullptr, ippMalloc(16));
    EXPECT_EQ(nullptr, ippsMalloc_8u(16));
    void* block = ippMalloc(16);
    EXPECT_NE(nullptr, block);
    ippFree(block);
}

TEST_F(IppCore, SignalCopyAndSetCountAndCheck)
{
    Ipp8u a[5] = {1, 2, 3, 4, 5};
    Ipp8u b[5] = {};
    // The counter is a running total, so only its growth is compared.
    const uint64_t before = NmPlatform::CmIppFaults::CopiedByteCount();
    EXPECT_EQ(ippStsNoErr, ippsCopy_8u(a, b, 5));
    EXPECT_EQ(before + 5, NmPlatform::CmIppFaults::CopiedByteCount());
    EXPECT_EQ(5, b[4]);
    EXPECT_EQ(ippStsNoErr, ippsSet_8u(9, b, 4));
    EXPECT_EQ(9, b[3]);
    // Only four bytes were set; the fifth keeps the value copied earlier.
    EXPECT_EQ(5, b[4]);
    EXPECT_EQ(ippStsNullPtrErr, ippsCopy_8u(nullptr, b, 5));
    EXPECT_EQ(ippStsSizeErr, ippsCopy_8u(a, b, 0));
    EXPECT_EQ(ippStsNullPtrErr, ippsSet_8u(0, nullptr, 1));
}
