#pragma once

#include <cstdint>

namespace NmDatabase
{
// The outstanding opens of an index object, read-only and read/write together. The first open
// reads the file, the last read/write close writes it, and the last close of all drops the
// elements from memory.
class CmIndexOpenCount
{
public:
    uint64_t GetOpenCount() const { return m_openCount; }
    uint64_t GetReadOnlyCount() const { return m_readOnlyCount; }
    bool IsClosed() const { return m_openCount == 0; }

    void AddReadWrite() { ++m_openCount; }
    void AddReadOnly()
    {
        ++m_openCount;
        ++m_readOnlyCount;
    }

    // Ends one read/write open; nothing when none is open.
    template <class Write, class Release> void EndReadWrite(const Write& writeBack, const Release& release)
    {
        if (m_openCount == 0)
            return;
        if (m_openCount == 1 || m_openCount == m_readOnlyCount + 1)
            writeBack();
        if (--m_openCount == 0)
            release();
    }

    // Ends one read-only open; the file is not written.
    template <class Release> void EndReadOnly(const Release& release)
    {
        if (m_readOnlyCount == 0)
            return;
        --m_readOnlyCount;
        if (m_openCount > 0 && --m_openCount == 0)
            release();
    }

    // Ends every open, read-only ones first, so the last read/write one writes the file.
    template <class Write, class Release> void EndAll(const Write& writeBack, const Release& release)
    {
        while (m_readOnlyCount > 0)
            EndReadOnly(release);
        while (m_openCount > 0)
            EndReadWrite(writeBack, release);
    }

private:
    uint64_t m_openCount = 0;
    uint64_t m_readOnlyCount = 0;
};
} // namespace NmDatabase
