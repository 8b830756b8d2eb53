#pragma once

#include "Toolkits/ImageServer/Communication/ConnectionTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace NmImageServerTest
{
// A device description written by Python's ElementTree (testdata/imageserver/device.py): each
// item is "path=text" or "path@attribute=value" below the root.
inline std::string Description(const std::string& root, std::initializer_list<std::string> items)
{
    std::string command =
        NmTestSupport::PythonCommand() + " " +
        NmTestSupport::ShellQuoted(NmTestSupport::SourceDirectory() / "testdata/imageserver/device.py") + " " +
        NmTestSupport::ShellQuoted(root);
    for (const std::string& item : items)
        command += " " + NmTestSupport::ShellQuoted(item);
    int status = -1;
    std::string xml = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(0, status) << command;
    return xml;
}

// A device connection of kind `Connection` and a simulated server for it.
template <class Connection> struct SmDevicePair
{
    SmDevicePair() { connection.SetSignalling(&signalling); }
    ~SmDevicePair() { connection.SetSignalling(nullptr); }

    std::string ServerUri() const { return "http://127.0.0.1:" + std::to_string(server.GetPort()); }
    bool WaitForConnected() { return signalling.WaitForConnected() && connection.IsConnected(); }
    // The connect request the server received last.
    NmTestSupport::SmImageServerRequest ConnectRequest() const
    {
        NmTestSupport::SmImageServerRequest last;
        for (const auto& request : server.GetRequests())
            if (request.method == "connect")
                last = request;
        return last;
    }

    NmTestSupport::CmSimulatedImageServer server;
    CmRecordingSignalling signalling;
    Connection connection;
};
} // namespace NmImageServerTest
