#pragma once

#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "TestSupport/ImageServerPeer/SimulatedImageServer.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A source toolkit built in the test's own process (so that a simulated clock reaches its
// waits) against a simulated image server, and the recordings such a server plays back.
namespace NmSourceToolkitTest
{
using NmTestSupport::CmSimulatedImageServer;
using NmTestSupport::SmImageReply;
using NmTestSupport::SmImageServerRequest;

inline std::string Configuration(uint16_t port, const std::string& extra = "",
                                 const std::string& authorization = "<authorization method=\"basic\"><user_name>u"
                                                                    "</user_name><password>p</password><protocol>HTTP"
                                                                    "</protocol></authorization>")
{
    return "<toolkit type=\"source\"><provider>is</provider><config><server_uri>http://127.0.0.1:" +
           std::to_string(port) + "</server_uri><device_id>cam</device_id>" + authorization + extra +
           "</config></toolkit>";
}

// The requests of one method, in the order they came.
inline std::vector<SmImageServerRequest> RequestsOf(const CmSimulatedImageServer& server, const std::string& method)
{
    std::vector<SmImageServerRequest> found;
    for (const SmImageServerRequest& request : server.GetRequests())
        if (request.method == method)
            found.push_back(request);
    return found;
}

// Waits until the server has `count` requests of `method`.
inline bool WaitForMethod(const CmSimulatedImageServer& server, const std::string& method, size_t count)
{
    for (size_t total = server.GetRequests().size();; ++total)
    {
        if (RequestsOf(server, method).size() >= count)
            return true;
        if (!server.WaitForRequests(total + 1))
            return false;
    }
}

// What a python3 program prints, without the last line end.
inline std::string Python(const std::string& code)
{
    int status = -1;
    std::string output = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(code), &status);
    EXPECT_EQ(0, status) << code << "\n" << output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Frame `frame` of ffmpeg's test pattern as a JPEG file of that size.
inline std::string FfmpegJpeg(const NmTestSupport::CmTempDirectory& directory, const std::string& size, int frame)
{
    const std::string path = directory / ("frame" + std::to_string(frame) + ".jpg");
    int status = -1;
    const std::string said =
        NmTestSupport::ReferenceOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -vf " +
                                           NmTestSupport::ShellQuoted("select=eq(n\\," + std::to_string(frame) + ")") +
                                           " -frames:v 1 " + NmTestSupport::ShellQuoted(path) + " 2>&1",
                                       {{}, {path}}, &status);
    EXPECT_EQ(0, status) << said;
    return ReadFile(path);
}

inline std::string BodyOf(const NmToolkit::ImData& data)
{
    const auto* media = dynamic_cast<const NmToolkit::ImMediaData*>(&data);
    if (media == nullptr || media->GetMediaBodyPointer() == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(media->GetMediaBodyPointer()), media->GetMediaBodySize());
}

// Runs `call` and checks that it throws an `Error` with this message and detail.
template <class Error>
void ExpectError(const std::function<void()>& call, const std::string& message, const std::string& detail)
{
    try
    {
        call();
        ADD_FAILURE() << "no error; expected " << message << " / " << detail;
    }
    catch (const Error& error)
    {
        EXPECT_EQ(message, error.GetMessage());
        EXPECT_EQ(detail, error.GetDetail());
    }
}

// The server and a toolkit configured for it.
struct SmToolkitAndServer
{
    explicit SmToolkitAndServer(const std::string& extra = "", const NmTestSupport::SmConnectAnswer& answer = {})
    {
        server.SetConnectAnswer(answer);
        toolkit = std::make_unique<NmToolkit::CmImageServerSourceToolkit>(Configuration(server.GetPort(), extra));
    }
    void Connect(const std::vector<std::string>& properties = {})
    {
        NmToolkit::property_names_t requested(properties.begin(), properties.end());
        NmToolkit::property_names_t supported;
        toolkit->Connect(requested, supported, 10'000);
    }

    CmSimulatedImageServer server;
    std::unique_ptr<NmToolkit::CmImageServerSourceToolkit> toolkit;
};

// The first MoveFirst of the toolkit, whose "begin" the server never answers, on a background
// thread, ended by moving `clock` 30 seconds on; the detail of its stream error ("none" without
// one). The read thread must be the clock's one waiter when it is called.
inline std::string DetailOfAnUnansweredMove(SmToolkitAndServer& pair, NmPlatform::CmSimulatedClock& clock)
{
    std::string detail = "none";
    NmTestSupport::CmBackgroundCall move(
        [&]
        {
            try
            {
                pair.toolkit->MoveFirst();
            }
            catch (const NmToolkit::ImStreamError& error)
            {
                detail = error.GetDetail();
            }
        });
    EXPECT_TRUE(WaitForMethod(pair.server, "begin", 1));
    EXPECT_TRUE(clock.WaitForWaiters(2));
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, move, 30'000));
    // A wait that missed its time must not hold the test up.
    if (!move.HasEnded())
        clock.AdvanceMilliseconds(60'000);
    return detail;
}

// One recorded item: when it starts, and the reply that carries it.
struct SmRecord
{
    int64_t time = 0;
    SmImageReply reply;
};

// Plays recordings back as an image server does: every record names its neighbours, the first
// and the last naming themselves where there is none; "goto" answers with the record that
// starts at or before the time (the first when the time is earlier), "next" and "previous"
// stop at the ends, repeating the record at hand. Without records every move answers a reply
// with the three times 0 and no body.
class CmRecordings
{
public:
    CmRecordings(CmSimulatedImageServer& server, std::vector<SmRecord> records)
        : m_records(std::move(records))
    {
        for (const char* method : {"begin", "end", "next", "previous", "goto", "nextsequence", "previoussequence"})
            server.SetAnswer(method, [this](CmSimulatedImageServer& s, const SmImageServerRequest& request)
                             { Answer(s, request); });
    }

private:
    void Answer(CmSimulatedImageServer& server, const SmImageServerRequest& request) const
    {
        if (m_records.empty())
        {
            SmImageReply none;
            none.requestId = request.Element("requestid");
            none.headers = {{"Prev", "0"}, {"Current", "0"}, {"Next", "0"}};
            none.body.clear();
            server.Send(NmTestSupport::ImageReplyText(none));
            return;
        }
        const std::string& method = request.method;
        const int64_t time = std::strtoll(request.Element("time").c_str(), nullptr, 10);
        const size_t last = m_records.size() - 1;
        size_t index = 0;
        if (method == "end")
            index = last;
        else if (method == "goto" || method == "next" || method == "nextsequence" || method == "previous" ||
                 method == "previoussequence")
        {
            // The record that starts at or before the time.
            while (index < last && m_records[index + 1].time <= time)
                ++index;
            if ((method == "next" || method == "nextsequence") && m_records[index].time <= time && index < last)
                ++index;
            if ((method == "previous" || method == "previoussequence") && index > 0)
                --index;
        }
        SmImageReply reply = m_records[index].reply;
        reply.requestId = request.Element("requestid");
        const int64_t previous = index > 0 ? m_records[index - 1].time : m_records[index].time;
        const int64_t next = index < last ? m_records[index + 1].time : m_records[index].time;
        reply.headers.insert(reply.headers.begin(), {{"Prev", std::to_string(previous)},
                                                     {"Current", std::to_string(m_records[index].time)},
                                                     {"Next", std::to_string(next)}});
        server.Send(NmTestSupport::ImageReplyText(reply));
    }

    std::vector<SmRecord> m_records;
};
} // namespace NmSourceToolkitTest
