#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/MotionLevelGridData.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"

#include <cstdint>

namespace NmToolkit
{
// Builds the items the storage source hands out for database records: recording sequences and
// motion-level grids. Keeps no state; the results belong to the caller.
class CmRawDataFactory
{
public:
    CmRawDataFactory() = default;
    CmRawDataFactory(const CmRawDataFactory&) = delete;
    CmRawDataFactory& operator=(const CmRawDataFactory&) = delete;
    virtual ~CmRawDataFactory() = default;

    // A CmSequenceInfoData; takes the set over (may be null).
    ImSequenceInfoData* CreateSequenceInfoData(const NmTimeStamp::CmTimeStamp& begin,
                                               const NmTimeStamp::CmTimeStamp& end,
                                               const NmTimeStamp::CmTimeSlice& sequence,
                                               ImPropertySet* properties) const;
    // A CmMotionLevelGridData over a copy of the `size` grid bytes; takes the set over (may be null).
    ImMotionLevelGridData* CreateMotionLevelGridData(const uint8_t* grid, uint64_t size,
                                                     const NmTimeStamp::CmTimeStamp& begin,
                                                     const NmTimeStamp::CmTimeStamp& end,
                                                     ImPropertySet* properties) const;
};
} // namespace NmToolkit
