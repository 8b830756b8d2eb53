/*
 * Support for tests of multicast reception. A recording signalling gathers the notices it is given
 * under a mutex, so that a test can wait for one raised on another thread or count those that have
 * come. The packets to feed come from a Python script run through the shell, which prints each
 * datagram as a line of hexadecimal digits that is turned back into bytes here. A test thus checks
 * the C++ code against packets that the same code did not build.
 */
#pragma once

#include "Toolkits/ImageServer/Communication/ConnectionTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace NmImageServerTest
{
// The signalling of ConnectionTestSupport.h, also keeping the multicast notices.
class CmNoticeSignalling : public CmRecordingSignalling
{
public:
    void OnMulticastNotice(uint16_t kind, uint32_t value) override
    {
        {
            // The inner block ends the lock before the notification, so a woken waiter can take
            // the mutex at once.
            std::lock_guard<std::mutex> lock(m_noticeLock);
            m_notices.emplace_back(kind, value);
        }
        m_noticed.notify_all();
    }
    // Waits in real time for such a notice; false after 10 seconds.
    bool WaitForNotice(uint16_t kind, uint32_t value) const
    {
        std::unique_lock<std::mutex> lock(m_noticeLock);
        // The condition is tested before the first wait, so a notice that came earlier counts as
        // well.
        return m_noticed.wait_for(lock, std::chrono::seconds(10),
                                  [&]
                                  {
                                      for (const auto& notice : m_notices)
                                          if (notice.first == kind && notice.second == value)
                                              return true;
                                      return false;
                                  });
    }
    std::vector<std::pair<uint16_t, uint32_t>> Notices() const
    {
        std::lock_guard<std::mutex> lock(m_noticeLock);
        return m_notices;
    }
    size_t NoticeCount(uint16_t kind, uint32_t value) const
    {
        size_t count = 0;
        // Notices() hands out a copy, so the counting holds no lock and new notices may arrive
        // meanwhile.
        for (const auto& notice : Notices())
            count += notice.first == kind && notice.second == value ? 1 : 0;
        return count;
    }

private:
    // Mutable because the const readers have to lock and wait too.
    mutable std::mutex m_noticeLock;
    mutable std::condition_variable m_noticed;
    std::vector<std::pair<uint16_t, uint32_t>> m_notices;
};

inline std::string RtpScript()
{
    return (NmTestSupport::SourceDirectory() / "testdata/imageserver/rtp.py").string();
}

// Datagrams made by Python's struct (testdata/imageserver/rtp.py), each from a
// "MARKER:TYPE:SEQ:SSRC:CC:PAYLOAD[:LENGTH]" spec.
inline std::vector<std::vector<uint8_t>> RtpPackets(const std::vector<std::string>& specs)
{
    std::string command = NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(RtpScript()) + " packets";
    // Quoted because specs may hold characters such as <, > and * that a shell would act on.
    for (const std::string& spec : specs)
        command += " " + NmTestSupport::ShellQuoted(spec);
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(command, &status));
    EXPECT_EQ(0, status) << command;
    std::vector<std::vector<uint8_t>> packets;
    for (std::string line; std::getline(lines, line);)
    {
        std::vector<uint8_t> bytes;
        // Two digits make one byte, so "806e" gives 0x80 and 0x6e; a single character left over at
        // the end is skipped.
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        packets.push_back(std::move(bytes));
    }
    EXPECT_EQ(specs.size(), packets.size());
    return packets;
}
} // namespace NmImageServerTest
