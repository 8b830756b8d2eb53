#pragma once

#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

namespace NmToolkit
{
// One tracked object's samples from its first to its last, joined: from the first sample's begin
// to the latest end, named by the object id, without data of its own. Properties are those of
// the first sample that has one of the name.
class CmConcatenatedData : public ImSearchData
{
public:
    explicit CmConcatenatedData(std::string name)
        : m_name(std::move(name))
    {
    }

    // Appends a sample; the first sets both times, a later one may only move the end later.
    void Append(const std::shared_ptr<ImData>& sample);

    int64_t GetBeginTimeStamp() const override { return m_begin; }
    int64_t GetEndTimeStamp() const override { return m_end; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string& name) const override;
    // The same times and name, sharing the samples.
    ImData* Clone() const override { return new CmConcatenatedData(*this); }
    std::string GetText() const override { return m_name; }

    const DataList& GetItems() const { return m_items; }

private:
    CmConcatenatedData(const CmConcatenatedData&) = default;

    int64_t m_begin = 0;
    int64_t m_end = 0;
    std::string m_name;
    DataList m_items;
};
} // namespace NmToolkit
