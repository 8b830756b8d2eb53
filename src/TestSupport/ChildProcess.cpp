/*
 * Starts a program with its standard streams on two pipes and follows it until it has been reaped.
 * Output gathers in one buffer that only grows: line searches move a scan position through it,
 * while reading to the end returns the whole of it. Timed calls turn their timeout into a deadline
 * once, so repeated short reads share a single allowance.
 */
#include "TestSupport/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace NmTestSupport
{
namespace
{
using Clock = std::chrono::steady_clock;

int LeftMs(Clock::time_point end)
{
    // Clamped at zero because poll takes a negative timeout as waiting without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

CmChildProcess::CmChildProcess(const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps our pipe ends out of the child. If it inherited the write end of its own
    // input, it would never see that input end after CloseInput.
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    if (::pipe2(output, O_CLOEXEC) != 0)
    {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 do not carry the close-on-exec flag, so they alone survive into
    // the program.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int result = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The child's ends are closed on our side as well: while we held the output's write end,
    // reading would never reach the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (result != 0)
    {
        ::close(m_input);
        ::close(m_output);
        throw std::runtime_error("cannot start " + arguments.front());
    }
}

CmChildProcess::~CmChildProcess()
{
    CloseInput();
    // A program that has already ended is only reaped here; otherwise it gets two seconds after
    // SIGTERM before SIGKILL.
    if (Wait(0) < 0)
    {
        ::kill(m_pid, SIGTERM);
        if (Wait(2000) < 0)
        {
            ::kill(m_pid, SIGKILL);
            Wait(-1);
        }
    }
    if (m_output >= 0)
        ::close(m_output);
}

void CmChildProcess::Kill(int signal)
{
    ::kill(m_pid, signal);
}

bool CmChildProcess::ReadSome(int timeoutMs)
{
    if (m_output < 0)
        return false;
    pollfd handle{m_output, POLLIN, 0};
    if (::poll(&handle, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t count = ::read(m_output, buffer, sizeof buffer);
    // End of output or a read error closes the pipe for good, and later calls return false at
    // once.
    if (count <= 0)
    {
        ::close(m_output);
        m_output = -1;
        return false;
    }
    m_text.append(buffer, static_cast<size_t>(count));
    return true;
}

bool CmChildProcess::WaitForLine(const std::string& text, std::string& line, int timeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        size_t lineEnd;
        while ((lineEnd = m_text.find('\n', m_scanned)) != std::string::npos)
        {
            const std::string candidate = m_text.substr(m_scanned, lineEnd - m_scanned);
            // The position moves past each complete line, matching or not, so the next search
            // starts after it. A last line without a newline is not considered.
            m_scanned = lineEnd + 1;
            if (candidate.find(text) != std::string::npos)
            {
                line = candidate;
                return true;
            }
        }
        if (!ReadSome(LeftMs(end)))
            return false;
    }
}

std::string CmChildProcess::ReadToEnd(int timeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadSome(LeftMs(end)))
    {
    }
    return m_text;
}

void CmChildProcess::WriteInput(const std::string& text)
{
    if (m_input >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_input, text.data(), text.size());
}

void CmChildProcess::CloseInput()
{
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}

int CmChildProcess::Wait(int timeoutMs)
{
    if (m_status >= 0)
        return m_status;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == m_pid)
        {
            // Kept because a child can be reaped only once; later calls return this value. A
            // program ended by SIGKILL (9) gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (done < 0 || (timeoutMs >= 0 && LeftMs(end) == 0))
            return -1;
        ::usleep(10000);
    }
}
} // namespace NmTestSupport
