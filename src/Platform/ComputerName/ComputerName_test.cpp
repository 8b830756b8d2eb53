#include "Platform/ComputerName/ComputerName.h"

#include "Platform/ComputerName/ComputerNameFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmPlatform;

namespace
{
// The two calls: the size, then the name.
bool ReadDomain(std::string& domain)
{
    uint32_t size = 0;
    if (GetComputerNameExA(ComputerNameDnsDomain, nullptr, &size) || GetLastError() != ErrorMoreData)
        return false;
    std::vector<char> buffer(size, 'x');
    if (!GetComputerNameExA(ComputerNameDnsDomain, buffer.data(), &size))
        return false;
    EXPECT_EQ('\0', buffer[size]);
    domain.assign(buffer.data(), size);
    return true;
}
} // namespace

TEST(ComputerName, DnsDomainIsWhatHostnameSays)
{
    int status = 0;
    std::string expected = NmTestSupport::CommandOutput("hostname -d 2>/dev/null", &status);
    if (status != 0)
        GTEST_SKIP() << "hostname -d knows no domain here";
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
        expected.pop_back();
    std::string domain = "unread";
    ASSERT_TRUE(ReadDomain(domain));
    EXPECT_EQ(expected, domain);
}

TEST(ComputerName, TwoCallShapeAndTheSeam)
{
    CmComputerNameFaultScope scope;
    CmComputerNameFaults::InjectDnsDomain("video.example.org");

    uint32_t size = 0;
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsDomain, nullptr, &size));
    EXPECT_EQ(ErrorMoreData, GetLastError());
    EXPECT_EQ(18u, size);
    char exact[18];
    size = 17;
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsDomain, exact, &size));
    EXPECT_EQ(18u, size);
    EXPECT_TRUE(GetComputerNameExA(ComputerNameDnsDomain, exact, &size));
    EXPECT_EQ(17u, size);
    EXPECT_STREQ("video.example.org", exact);

    std::string domain;
    CmComputerNameFaults::InjectDnsDomain("");
    ASSERT_TRUE(ReadDomain(domain));
    EXPECT_EQ("", domain);

    // The second call of a pair fails.
    CmComputerNameFaults::InjectFailure(ErrorNotEnoughMemory, 1, 1);
    EXPECT_FALSE(ReadDomain(domain));
    EXPECT_EQ(ErrorNotEnoughMemory, GetLastError());
    EXPECT_TRUE(ReadDomain(domain));

    EXPECT_FALSE(GetComputerNameExA(static_cast<COMPUTER_NAME_FORMAT>(1), exact, &size));
    EXPECT_EQ(ErrorInvalidParameter, GetLastError());
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsDomain, exact, nullptr));
}
