#pragma once

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/Request.h"
#include "Database/Protocol/Response.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace NmDatabaseTest
{
// Bytes written out one by one, as the protocol lays them down.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

inline NmTimeStamp::CmTimeStamp At(int64_t millisecondsSince1970)
{
    return NmTimeStamp::CmTimeStamp(millisecondsSince1970);
}

inline std::string Net64(uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(value >> (56 - 8 * i));
    return bytes;
}

inline std::string Net32(uint32_t value)
{
    return Net64(value).substr(4);
}

inline std::string Header(int type)
{
    return Bytes({type >> 8, type & 0xFF, 0, 0, 0, 0, 0, 0});
}

// A memory stream that counts its flushes.
class CmCountingOutput : public NmCommon::CmMemoryOutputStream
{
public:
    void Flush() override { ++m_flushes; }
    int m_flushes = 0;
};

// What a request sends over the network adapter, checked to complete in one call.
inline std::string SentRequest(NmDatabase::CmRequest& request)
{
    NmCommon::CmMemoryOutputStream sink;
    NmDatabase::NetworkBlockingOutputStream output(sink);
    EXPECT_TRUE(request.SendRequest(output));
    return sink.GetData();
}

// What SendResponseToStream writes, checked to flush once.
inline std::string Sent(NmDatabase::CmResponse& response)
{
    CmCountingOutput output;
    NmDatabase::SendResponseToStream(response, output);
    EXPECT_EQ(1, output.m_flushes);
    return output.GetData();
}

// Reads the header, then the body, the stream handing out `piece` bytes per read.
inline void Receive(const std::string& bytes, NmDatabase::CmResponse& response, uint64_t piece)
{
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size(), piece);
    NmDatabase::NetworkBlockingInputStream input(source);
    NmDatabase::CmResponse header;
    ASSERT_TRUE(header.ReceiveResponse(input));
    EXPECT_EQ(response.GetType(), header.GetType());
    EXPECT_TRUE(response.ReceiveResponse(input));
    EXPECT_EQ(0u, source.GetRemaining());
}
// Runs one of the independent python codecs beside the protocol's test data.
inline std::string Python(const std::string& codec, const std::string& arguments)
{
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/Database/Protocol" / codec).string();
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " + arguments, &status);
    EXPECT_EQ(0, status) << output;
    return output;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes)
    {
        hex.push_back(digits[static_cast<uint8_t>(c) >> 4]);
        hex.push_back(digits[static_cast<uint8_t>(c) & 15]);
    }
    return hex;
}

inline std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace NmDatabaseTest
