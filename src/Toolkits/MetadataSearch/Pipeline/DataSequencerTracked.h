#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <string>

namespace NmToolkit
{
class CmSlicedData;

// Joins runs of contiguous slices into one search result per tracked object: a run follows one
// object id through the slices that hold it, taking its results out of them; the slices then go
// back to be searched for the next object. One object's results come in time order; an object
// found later in the same slices follows the run it overlapped.
class CmDataSequencerTracked : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override;

private:
    // Extends the open run by `slice` when it continues the run; false when it does not.
    bool Extend(CmSlicedData& slice);
    std::shared_ptr<ImData> Finish();

    DataList m_pending;
    DataList m_held;
    bool m_open = false;
    int64_t m_begin = 0;
    int64_t m_end = 0;
    std::string m_objectId;
};
} // namespace NmToolkit
