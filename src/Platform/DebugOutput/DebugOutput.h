#pragma once

#include <string>

// The debugger output: diagnostic text for a developer watching the process. Nothing is written
// unless the environment variable QM_DEBUG_OUTPUT is set to a value other than "0" (then the
// text goes to the standard error stream), or a capture (below) is alive. Safe from any thread.
namespace NmPlatform
{
// The text as given; callers end their lines themselves.
void OutputDebugStringA(const char* text);

// Collects every text written to the debugger output while it lives, from every thread; for
// tests. Captures may nest: each sees what was written during its own lifetime.
class CmDebugOutputCapture
{
public:
    CmDebugOutputCapture();
    ~CmDebugOutputCapture();
    CmDebugOutputCapture(const CmDebugOutputCapture&) = delete;
    CmDebugOutputCapture& operator=(const CmDebugOutputCapture&) = delete;

    std::string GetText() const;
    void Clear();

private:
    friend void OutputDebugStringA(const char* text);
    void Append(const char* text);

    std::string m_text; // guarded by the capture list's lock
};
} // namespace NmPlatform
