#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <vector>

namespace NmToolkit
{
// Joins runs of contiguous slices into one search result each, when objects are not tracked:
// from the run's begin to its end, named and triggered by its middle slice.
class CmDataSequencerNotTracked : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override;

private:
    void Start(const std::shared_ptr<ImData>& slice);
    std::shared_ptr<ImData> Finish();

    bool m_open = false;
    int64_t m_begin = 0;
    int64_t m_end = 0;
    std::vector<std::shared_ptr<ImData>> m_slices;
};
} // namespace NmToolkit
