#pragma once

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace NmHTTPTest
{
// How the parser meets its stream: its own buffer size (0: unbuffered) and the most octets one
// stream read hands out (a socket delivers in pieces).
struct SmReading
{
    uint64_t bufferSize;
    uint64_t pieceSize;
};

inline void PrintTo(const SmReading& reading, std::ostream* out)
{
    *out << "buffer " << reading.bufferSize << ", pieces of " << reading.pieceSize;
}

inline std::string PrintReading(const testing::TestParamInfo<SmReading>& info)
{
    return "buffer" + std::to_string(info.param.bufferSize) + "_piece" +
           (info.param.pieceSize == UINT64_MAX ? std::string("all") : std::to_string(info.param.pieceSize));
}

inline const auto g_readings = testing::Values(SmReading{0, UINT64_MAX}, SmReading{1, 1}, SmReading{7, 3},
                                               SmReading{65536, 5}, SmReading{65536, UINT64_MAX});

// A parser attached to a copy of `text`.
class CmTextSource
{
public:
    CmTextSource(std::string text, SmReading reading = {65536, UINT64_MAX})
        : m_text(std::move(text))
        , m_stream(m_text.data(), m_text.size(), reading.pieceSize)
    {
        parser.AttachStream(&m_stream, reading.bufferSize);
    }
    uint64_t Unread() const { return m_stream.GetRemaining() + parser.GetBufferedOctetCount(); }

    NmHTTP::CmHTTPParser parser;

private:
    std::string m_text;
    NmCommon::CmMemoryInputStream m_stream;
};

// The standard output of a tool the checks compare with (python3, ffmpeg); a failing tool fails the
// test.
inline std::string RunTool(const std::string& command)
{
    int status = -1;
    std::string output = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(0, status) << command;
    return output;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs `action`, expects a CmHTTPError with `code`, and returns the description of its chain.
inline std::string HTTPErrorOf(const std::function<void()>& action, uint32_t code)
{
    try
    {
        action();
    }
    catch (const NmHTTP::CmHTTPError& error)
    {
        EXPECT_EQ(code, error.GetErrorCode()) << error.GetDescription();
        return error.GetDescription();
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << "not a CmHTTPError: " << error.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}
} // namespace NmHTTPTest
