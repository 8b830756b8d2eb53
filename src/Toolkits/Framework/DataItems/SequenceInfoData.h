#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>

namespace NmToolkit
{
// Describes a recording sequence: the begin and end time stamps are the item's own, these two
// the bounds of the sequence, in milliseconds since 1970.
class ImSequenceInfoData : public ImData
{
public:
    virtual int64_t GetSequenceBeginTimeStamp() const = 0;
    virtual int64_t GetSequenceEndTimeStamp() const = 0;
};

// One recording sequence of the media database, as the storage source hands it out. No data
// block. Written once at construction, read from any thread afterwards.
class CmSequenceInfoData : public ImSequenceInfoData
{
public:
    // Takes the set over; may be null.
    CmSequenceInfoData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                       const NmTimeStamp::CmTimeSlice& sequence, ImPropertySet* properties);
    CmSequenceInfoData(const CmSequenceInfoData&) = delete;
    CmSequenceInfoData& operator=(const CmSequenceInfoData&) = delete;
    ~CmSequenceInfoData() override = default;

    int64_t GetBeginTimeStamp() const override { return m_begin.GetMilliseconds(); }
    int64_t GetEndTimeStamp() const override { return m_end.GetMilliseconds(); }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    // Only what the set's HasProperty admits.
    ImProperty* GetProperty(const std::string& name) const override;
    // The set cloned.
    ImData* Clone() const override;
    int64_t GetSequenceBeginTimeStamp() const override { return m_sequence.GetBegin().GetMilliseconds(); }
    int64_t GetSequenceEndTimeStamp() const override { return m_sequence.GetEnd().GetMilliseconds(); }

private:
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
    std::unique_ptr<ImPropertySet> m_properties;
    NmTimeStamp::CmTimeSlice m_sequence;
};
} // namespace NmToolkit
