#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>
#include <vector>

namespace NmToolkit
{
// A search result or index item.
class ImSearchData : public ImData
{
public:
    // The text that travels with the result.
    virtual std::string GetText() const = 0;
};

// A search result of the metadata search: a time range, a text and an opaque byte block, which
// is the data block. Written once at construction, read from any thread afterwards.
class CmSearchData : public ImSearchData
{
public:
    // Takes the block and the set over; either may be null.
    CmSearchData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end, std::string text,
                 std::vector<uint8_t>* data, CmPropertySet* properties);
    // Copies the block and clones every property.
    CmSearchData(const CmSearchData& other);
    CmSearchData& operator=(const CmSearchData&) = delete;
    ~CmSearchData() override = default;

    int64_t GetBeginTimeStamp() const override { return m_begin.GetMilliseconds(); }
    int64_t GetEndTimeStamp() const override { return m_end.GetMilliseconds(); }
    // 0 and null without a block.
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImData* Clone() const override;
    std::string GetText() const override { return m_text; }

private:
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
    std::string m_text;
    std::unique_ptr<std::vector<uint8_t>> m_data;
    std::unique_ptr<CmPropertySet> m_properties;
};
} // namespace NmToolkit
