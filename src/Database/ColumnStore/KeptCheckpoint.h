#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/File/OutputFileStream.h"

#include <cstdint>

namespace NmDatabase
{
// A checkpoint file that stays open between the checkpoints of one writing session, with the
// length last written: the next checkpoint overwrites it in place instead of emptying it first,
// so that its sync carries the changed bytes and no new allocation. Whoever else writes, moves
// or deletes the file releases it first.
struct SmKeptCheckpoint
{
    NmCountedPtr::CmCountedPtrTSFast<NmFile::ImOutputFileStream> m_stream;
    uint64_t m_length = 0;

    void Release()
    {
        m_stream.Release();
        m_length = 0;
    }
};
} // namespace NmDatabase
