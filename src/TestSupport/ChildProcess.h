#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace NmTestSupport
{
// A peer program run by a test (openssl s_server, socat, ...): its standard input is a pipe of
// ours, its standard output and error are read back. The destructor ends it (SIGTERM, then
// SIGKILL) and waits for it, so no child outlives its test. Throws std::runtime_error when the
// program cannot be started.
class CmChildProcess
{
public:
    explicit CmChildProcess(const std::vector<std::string>& arguments);
    ~CmChildProcess();
    CmChildProcess(const CmChildProcess&) = delete;
    CmChildProcess& operator=(const CmChildProcess&) = delete;

    // Reads output until a line that contains `text` has arrived, and returns that line; false
    // at the end of the output or after `timeoutMs`.
    bool WaitForLine(const std::string& text, std::string& line, int timeoutMs);
    // Reads until the output ends or `timeoutMs` passes; returns everything read so far.
    std::string ReadToEnd(int timeoutMs);
    void WriteInput(const std::string& text);
    void CloseInput();
    // The exit status (the signal number + 128 for a killed program); -1 when it has not ended
    // within `timeoutMs`.
    int Wait(int timeoutMs);
    // Sends the signal, as the system would to a program that dies (SIGKILL) or is stopped.
    void Kill(int signal);

private:
    bool ReadSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_status = -1;
    std::string m_text;
    size_t m_scanned = 0;
};
} // namespace NmTestSupport
