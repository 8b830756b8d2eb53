#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <vector>

namespace NmToolkit
{
// Lets through only the samples inside windows of interest, opened by start flags and closed by
// stop flags (nested windows count; the depth is never clamped), and stretches each sample until
// the next later one begins. The samples present when a window closes keep their own ends.
class CmDataExpander : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override;

private:
    int32_t m_depth = 0;
    // All of one begin time.
    std::vector<std::shared_ptr<ImData>> m_pending;
};
} // namespace NmToolkit
