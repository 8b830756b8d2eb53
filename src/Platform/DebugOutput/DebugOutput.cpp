/*
 * Sends each diagnostic text to every living capture and, when the setting asks for it, to
 * standard error. Captures enter a shared list when constructed and leave it when destroyed, and
 * one lock guards both the list and their texts.
 */
#include "Platform/DebugOutput/DebugOutput.h"

#include "Platform/Settings/Settings.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NmPlatform
{
namespace
{
struct SmCaptures
{
    std::mutex lock;
    std::vector<CmDebugOutputCapture*> active;
};

// Created on first use, so captures and output also work during static initialisation.
SmCaptures& Captures()
{
    static SmCaptures captures;
    return captures;
}

// Read on every call, so a test or a developer can switch it on in a running process.
bool ToStandardError()
{
    const std::optional<std::string> value = GetSetting(EmSetting::DebugOutput);
    return value && !value->empty() && *value != "0";
}
} // namespace

void OutputDebugStringA(const char* text)
{
    if (text == nullptr)
        return;
    SmCaptures& captures = Captures();
    {
        // Held while appending, so no capture can be destroyed halfway through; released before
        // the slower write to standard error.
        std::lock_guard guard(captures.lock);
        for (CmDebugOutputCapture* capture : captures.active)
            capture->Append(text);
    }
    if (ToStandardError())
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

CmDebugOutputCapture::CmDebugOutputCapture()
{
    SmCaptures& captures = Captures();
    std::lock_guard guard(captures.lock);
    captures.active.push_back(this);
}

CmDebugOutputCapture::~CmDebugOutputCapture()
{
    SmCaptures& captures = Captures();
    std::lock_guard guard(captures.lock);
    std::erase(captures.active, this);
}

std::string CmDebugOutputCapture::GetText() const
{
    std::lock_guard guard(Captures().lock);
    return m_text;
}

void CmDebugOutputCapture::Clear()
{
    std::lock_guard guard(Captures().lock);
    m_text.clear();
}

// Takes no lock: OutputDebugStringA already holds it, and std::mutex cannot be locked twice by one
// thread.
void CmDebugOutputCapture::Append(const char* text)
{
    m_text += text;
}
} // namespace NmPlatform
