#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace NmToolkit
{
// Cuts the merged results into consecutive slices during which the set of active results does
// not change, one CmSlicedData each. A slice is complete only once a later-beginning result or the
// end marker shows that nothing more can start inside it, which the begin-time order of the
// group's merge guarantees. Out-of-band items overtake the results held back.
class CmDataSlicer : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override;

private:
    // Outputs the slices that the pending results allow, and the end marker once nothing is left
    // before it.
    void Slice(DataList& output);

    // The end of the last completed slice; 0 while none is.
    int64_t m_boundary = 0;
    // By (begin, end), equal pairs in arrival order; the end marker under the largest pair.
    std::multimap<std::pair<int64_t, int64_t>, std::shared_ptr<ImData>> m_pending;
    // The pending results that end before they begin. While there are none, a result that begins
    // after the boundary ends after it too, so the sweep for finished results stops at the first
    // such one instead of walking everything pending.
    size_t m_inverted = 0;
};
} // namespace NmToolkit
