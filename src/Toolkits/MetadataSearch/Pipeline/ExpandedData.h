#pragma once

#include "Toolkits/Framework/DataItems/SearchData.h"

#include <memory>

namespace NmToolkit
{
// A sample of a window of interest stretched until the next sample begins: the sample's begin,
// data and properties with another end.
class CmExpandedData : public ImSearchData
{
public:
    CmExpandedData(std::shared_ptr<ImData> sample, int64_t end)
        : m_sample(std::move(sample))
        , m_end(end)
    {
    }

    int64_t GetBeginTimeStamp() const override { return m_sample->GetBeginTimeStamp(); }
    int64_t GetEndTimeStamp() const override { return m_end; }
    uint64_t GetDataSize() const override { return m_sample->GetDataSize(); }
    const uint8_t* GetDataPointer() const override { return m_sample->GetDataPointer(); }
    ImProperty* GetProperty(const std::string& name) const override { return m_sample->GetProperty(name); }
    // Shares the sample.
    ImData* Clone() const override { return new CmExpandedData(m_sample, m_end); }
    // The sample's text when it is a search item, else empty.
    std::string GetText() const override
    {
        const auto* search = dynamic_cast<const ImSearchData*>(m_sample.get());
        return search != nullptr ? search->GetText() : std::string();
    }

private:
    std::shared_ptr<ImData> m_sample;
    int64_t m_end;
};
} // namespace NmToolkit
