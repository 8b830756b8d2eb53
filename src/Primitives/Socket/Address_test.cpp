#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/SocketStartup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <vector>

using namespace NmSocket;

namespace
{
std::vector<int> Families(const CmAddressInfoList& list)
{
    std::vector<int> families;
    for (const addrinfo* entry = list.Head(); entry; entry = entry->ai_next)
        families.push_back(entry->ai_family);
    return families;
}

size_t ResolverAnswerSize(int family)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo("localhost", "80", &hints, &list) != 0)
        return 0;
    size_t count = 0;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next)
        ++count;
    ::freeaddrinfo(list);
    return count;
}
} // namespace

TEST(Address, LocalhostIsFollowedByBothLoopbackFamilies)
{
    const size_t any = ResolverAnswerSize(AF_UNSPEC);
    const size_t v4 = ResolverAnswerSize(AF_INET);
    const size_t v6 = ResolverAnswerSize(AF_INET6);
    ASSERT_GT(any, 0u);

    const int before = GetSocketStartupCount();
    const CmAddressInfoList list = GetHostAddressList("LocalHost", 80, SOCK_STREAM, AF_UNSPEC);
    EXPECT_EQ(before, GetSocketStartupCount());
    const std::vector<int> families = Families(list);
    ASSERT_EQ(any + v4 + v6, families.size());
    for (size_t i = any; i < any + v4; ++i)
        EXPECT_EQ(AF_INET, families[i]);
    for (size_t i = any + v4; i < families.size(); ++i)
        EXPECT_EQ(AF_INET6, families[i]);
    for (const addrinfo* entry = list.Head(); entry; entry = entry->ai_next)
        EXPECT_EQ(80, getPort(reinterpret_cast<const sockaddr_storage*>(entry->ai_addr)));

    // Only AF_UNSPEC takes the rule.
    EXPECT_EQ(v4, Families(GetHostAddressList("localhost", 80, SOCK_STREAM, AF_INET)).size());
}

TEST(Address, FailedLookupIsReportedAndStartupBalanced)
{
    const int before = GetSocketStartupCount();
    try
    {
        GetHostAddressList("no-such-host.invalid", 80, SOCK_STREAM, AF_UNSPEC);
        FAIL() << "no error";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Error getting host address list from host name and port number!", error.what());
    }
    EXPECT_EQ(before, GetSocketStartupCount());
}

TEST(Address, TextAndPortOfAddresses)
{
    sockaddr_storage storage{};
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(8080);
    v6->sin6_scope_id = 12;
    ASSERT_EQ(1, ::inet_pton(AF_INET6, "fe80::1", &v6->sin6_addr));
    EXPECT_EQ("fe80::1%12", ConvertAddressToString(storage, sizeof storage));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&storage);
    EXPECT_EQ(0x1F, bytes[2]);
    EXPECT_EQ(0x90, bytes[3]);
    EXPECT_EQ(8080, getPort(&storage));

    storage = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(80);
    ASSERT_EQ(1, ::inet_pton(AF_INET, "10.0.0.5", &v4->sin_addr));
    EXPECT_EQ("10.0.0.5", ConvertAddressToString(storage, sizeof storage));

    storage = {};
    storage.ss_family = AF_UNIX;
    try
    {
        ConvertAddressToString(storage, sizeof storage);
        FAIL() << "no error";
    }
    catch (const CmSocketError& error)
    {
        EXPECT_EQ(KindAddress, error.GetErrorCode());
        EXPECT_STREQ("Error converting ip address to string!", error.what());
        ASSERT_NE(nullptr, error.GetInnerError());
    }
    EXPECT_THROW(getPort(nullptr), NmError::CmError);
}

TEST(Address, StripAddressBrackets)
{
    const struct
    {
        const char* text;
        const char* stripped;
    } cases[] = {{"[::1]", "::1"}, {"[", "["}, {"[::1", "[::1"}, {"[]", ""}, {"host", "host"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.stripped, StripAddressBrackets(c.text)) << c.text;
}

// Credentials over plain TCP are taken from these peers only, so near misses must fail.
TEST(Address, LoopbackAddressTexts)
{
    const struct
    {
        const char* text;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},        {"127.255.3.4", true},  {"::1", true},
                 {"::FFFF:127.0.0.1", true}, {"::1%lo", true},       {"0:0:0:0:0:0:0:1", true},
                 {"128.0.0.1", false},       {"10.0.0.1", false},    {"127.0.0", false},
                 {"127.0.0.1.5", false},     {"127.0.0.256", false}, {"1127.0.0.1", false},
                 {"127..0.1", false},        {"::2", false},         {"::ffff:10.0.0.1", false},
                 {"::ffff:127.0.0", false},  {"fe80::1", false},     {"", false},
                 {"localhost", false},       {"127.0.0.1 ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.loopback, IsLoopbackAddressText(c.text)) << c.text;
}

TEST(SocketStartup, UnbalancedEndIsAnError)
{
    const int before = GetSocketStartupCount();
    InitializeSockets();
    DeinitializeSockets();
    EXPECT_EQ(before, GetSocketStartupCount());
    if (before == 0)
    {
        EXPECT_THROW(DeinitializeSockets(), NmError::CmError);
    }
}
