#pragma once

#include <string>

namespace NmToolkit
{
class ImData;
class ImPlaybackSourceToolkit;
class ImSourceConsumer;

// A nested source opened through the export for one look at its first item. Close releases the
// source and deletes the item; an error that leaves the look early does the same on the way out.
class CmSourceLook
{
public:
    explicit CmSourceLook(ImSourceConsumer* consumer);
    ~CmSourceLook();
    CmSourceLook(const CmSourceLook&) = delete;
    CmSourceLook& operator=(const CmSourceLook&) = delete;

    // The consumer's result; errors pass unchanged.
    bool Open(const std::string& configuration, bool withPrivacyMask);
    // Null when the source stands on nothing.
    const ImData* GetFirst() const { return m_first; }
    void Close();

private:
    ImSourceConsumer* m_consumer;
    ImPlaybackSourceToolkit* m_toolkit = nullptr;
    ImData* m_first = nullptr;
};
} // namespace NmToolkit
