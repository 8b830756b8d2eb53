#include "Toolkits/Framework/MediaData/RawDataFactory.h"

#include <memory>

namespace NmToolkit
{
// The set is owned here until the item's constructor has taken it, so a failed allocation of
// the item or of its grid copy does not leak it.
ImSequenceInfoData* CmRawDataFactory::CreateSequenceInfoData(const NmTimeStamp::CmTimeStamp& begin,
                                                             const NmTimeStamp::CmTimeStamp& end,
                                                             const NmTimeStamp::CmTimeSlice& sequence,
                                                             ImPropertySet* properties) const
{
    std::unique_ptr<ImPropertySet> owned(properties);
    auto* data = new CmSequenceInfoData(begin, end, sequence, owned.get());
    owned.release();
    return data;
}

ImMotionLevelGridData* CmRawDataFactory::CreateMotionLevelGridData(const uint8_t* grid, uint64_t size,
                                                                   const NmTimeStamp::CmTimeStamp& begin,
                                                                   const NmTimeStamp::CmTimeStamp& end,
                                                                   ImPropertySet* properties) const
{
    std::unique_ptr<ImPropertySet> owned(properties);
    auto* data = new CmMotionLevelGridData(grid, size, begin, end, owned.get());
    owned.release();
    return data;
}
} // namespace NmToolkit
