#pragma once

#include "Toolkits/Framework/Core/ExportData.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>

namespace NmToolkit
{
// The result item of an export toolkit: its properties (signatures among them) and nothing
// else. It has no times (both 0) and no data block: asking for one is not supported.
class CmToolkitExportData : public ImExportData
{
public:
    // Takes the set over; may be null.
    explicit CmToolkitExportData(ImPropertySet* properties);
    CmToolkitExportData(const CmToolkitExportData&) = delete;
    CmToolkitExportData& operator=(const CmToolkitExportData&) = delete;
    ~CmToolkitExportData() override = default;

    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    // Both throw CmNotSupportedError<0> naming themselves.
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // Holds a clone of the set.
    ImData* Clone() const override;

private:
    std::unique_ptr<ImPropertySet> m_properties;
};
} // namespace NmToolkit
