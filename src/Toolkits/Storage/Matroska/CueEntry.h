#pragma once

#include <cstdint>
#include <vector>

namespace NmToolkit
{
// One cue point of a Matroska export: a cluster's time relative to the export's first time, the
// cluster's absolute byte position and the track it is listed for. The export writes them in the
// order the clusters were written.
struct SmCueEntry
{
    int64_t time = 0;
    uint64_t position = 0;
    uint64_t track = 0;

    friend bool operator==(const SmCueEntry&, const SmCueEntry&) = default;
};

using cue_list_t = std::vector<SmCueEntry>;
} // namespace NmToolkit
