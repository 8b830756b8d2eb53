#pragma once

#include "Toolkits/Framework/DataItems/SearchData.h"

#include <map>
#include <memory>

namespace NmToolkit
{
// A stretch of time during which the set of active results does not change, holding those
// results keyed by their own end time (equal ends in arrival order). Properties are those of the
// first result, in that order, that has one of the name.
class CmSlicedData : public ImSearchData
{
public:
    using Items = std::multimap<int64_t, std::shared_ptr<ImData>>;

    CmSlicedData() = default;

    void SetBegin(int64_t begin) { m_begin = begin; }
    void SetEnd(int64_t end) { m_end = end; }
    Items& GetItems() { return m_items; }
    const Items& GetItems() const { return m_items; }

    int64_t GetBeginTimeStamp() const override { return m_begin; }
    int64_t GetEndTimeStamp() const override { return m_end; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string& name) const override;
    // The same times, sharing the results.
    ImData* Clone() const override { return new CmSlicedData(*this); }
    // The texts of the search results, each once, in item order, joined by ", ".
    std::string GetText() const override;

private:
    CmSlicedData(const CmSlicedData&) = default;

    int64_t m_begin = 0;
    int64_t m_end = 0;
    Items m_items;
};
} // namespace NmToolkit
