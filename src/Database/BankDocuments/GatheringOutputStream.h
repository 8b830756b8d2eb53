#pragma once

#include "Primitives/Common/OutputStream.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
// Hands the writes it takes on to another stream gathered into writes of at least `group` bytes,
// each ending where one of the taken writes ended; a write of `group` bytes or more goes on
// whole, after what was gathered. A stream that acts each time `group` bytes have reached it
// (the system stream's write-back hint) so acts after the same bytes as it would without this
// one, in fewer and larger writes. Gathered bytes go on in the default mode; a group of 0
// gathers nothing. `stream` is not owned; one thread writes.
class CmGatheringOutputStream : public NmCommon::ImOutputStream
{
public:
    CmGatheringOutputStream(NmCommon::ImOutputStream& stream, uint64_t group);
    CmGatheringOutputStream(const CmGatheringOutputStream&) = delete;
    CmGatheringOutputStream& operator=(const CmGatheringOutputStream&) = delete;

    // Takes every byte. Failures of the other stream propagate: the failed write's bytes are then
    // not taken and what was gathered before it is kept.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    // Hands on what was gathered, then flushes the other stream.
    void Flush() override;

private:
    void HandOn();

    NmCommon::ImOutputStream* m_stream;
    uint64_t m_group;
    std::vector<char> m_gathered;
};
} // namespace NmDatabase
