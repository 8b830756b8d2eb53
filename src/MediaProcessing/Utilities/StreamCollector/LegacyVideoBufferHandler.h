#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <vector>

namespace NmMediaProcessing
{
// The time given to raw JPEG pictures that carry none; back to 1970 after each input.
class CmExplicitTimeStampsForLegacyData
{
public:
    const NmTimeStamp::CmTimeStamp& GetExplicitTimeStamp() const { return m_explicitTimeStamp; }
    void SetExplicitTimeStamp(const NmTimeStamp::CmTimeStamp& time) { m_explicitTimeStamp = time; }
    void ResetExplicitTimeStamp() { m_explicitTimeStamp = NmTimeStamp::CmTimeStamp(); }

private:
    NmTimeStamp::CmTimeStamp m_explicitTimeStamp;
};

// The state of legacy input: the explicit time stamp and the inputs whose bytes the collected
// packets point into, kept until the GOP is built.
template <class BlockHandler, class TimeStamps>
class CmBaseLegacyVideoBufferHandler : public BlockHandler, public TimeStamps
{
public:
    void Reset() override
    {
        BlockHandler::Reset();
        TimeStamps::ResetExplicitTimeStamp();
        m_keptData.clear();
    }

    void KeepSourceData(NmCountedPtr::CmCountedPtr<NmGenericByteData::CmGenericByteData> data)
    {
        m_keptData.push_back(std::move(data));
    }

private:
    std::vector<NmCountedPtr::CmCountedPtr<NmGenericByteData::CmGenericByteData>> m_keptData;
};

// Where legacy buffers (raw JPEG pictures, blocks, stream and multi packets) enter the
// collector; the stream converter provides their input operation.
template <class BlockHandler, class TimeStamps>
class CmLegacyVideoBufferHandler : public CmBaseLegacyVideoBufferHandler<BlockHandler, TimeStamps>
{
};
} // namespace NmMediaProcessing
