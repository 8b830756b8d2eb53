#pragma once

#include "Toolkits/Framework/Core/OutOfBandData.h"

#include <array>
#include <string>

namespace NmToolkit
{
// A live status report. Its time is the report's own number, unconverted, and is also what the
// begin and end time stamps return.
class ImLiveStatusData : public ImOutOfBandData
{
public:
    virtual int64_t GetStatusTime() const = 0;
    // False, leaving `value` alone, when the report did not carry the item; else true with
    // `value` set to whether the item was reported as set.
    virtual bool GetStatusItem1(bool& value) const = 0;
    virtual bool GetStatusItem2(bool& value) const = 0;
    virtual bool GetStatusItem3(bool& value) const = 0;
    virtual bool GetStatusItem4(bool& value) const = 0;
    virtual bool GetStatusItem5(bool& value) const = 0;
    virtual bool GetStatusItem6(bool& value) const = 0;
    virtual bool GetStatusItem7(bool& value) const = 0;
    virtual bool GetStatusItem100(bool& value) const = 0;
};

// A status report of the image server, a "livepackage" document: the optional "statustime" and
// the "statusitem" entries of its "status" element, each an id and a value (1 = set). Items 1 to
// 7 and 100 are kept, a later entry for an id replacing an earlier one; other ids are ignored.
// The report text is the data block, unchanged. Written once at construction, read from any
// thread afterwards.
class CmLiveStatusData : public ImLiveStatusData
{
public:
    // Parses the report. Text that is not well-formed (a document type declaration included) and
    // a time, id or value that is not a decimal integer throw NmXerces::CmXmlError; a report
    // without "/livepackage/status" throws CmConfigurationError<0>.
    explicit CmLiveStatusData(std::string report);
    CmLiveStatusData& operator=(const CmLiveStatusData&) = delete;
    ~CmLiveStatusData() override = default;

    int64_t GetBeginTimeStamp() const override { return m_statusTime; }
    int64_t GetEndTimeStamp() const override { return m_statusTime; }
    uint64_t GetDataSize() const override { return m_report.size(); }
    // Zero-terminated.
    const uint8_t* GetDataPointer() const override { return reinterpret_cast<const uint8_t*>(m_report.c_str()); }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmLiveStatusData(*this); }
    int64_t GetStatusTime() const override { return m_statusTime; }
    bool GetStatusItem1(bool& value) const override { return Read(0, value); }
    bool GetStatusItem2(bool& value) const override { return Read(1, value); }
    bool GetStatusItem3(bool& value) const override { return Read(2, value); }
    bool GetStatusItem4(bool& value) const override { return Read(3, value); }
    bool GetStatusItem5(bool& value) const override { return Read(4, value); }
    bool GetStatusItem6(bool& value) const override { return Read(5, value); }
    bool GetStatusItem7(bool& value) const override { return Read(6, value); }
    bool GetStatusItem100(bool& value) const override { return Read(7, value); }

private:
    // How a report left an item.
    enum status_state_t : uint32_t
    {
        NotReported = 0,
        ReportedNotSet = 1,
        ReportedSet = 2,
    };

    CmLiveStatusData(const CmLiveStatusData& other) = default;

    bool Read(size_t slot, bool& value) const;

    std::string m_report;
    int64_t m_statusTime = 0;
    // Items 1 to 7, then 100.
    std::array<status_state_t, 8> m_states{};
};
} // namespace NmToolkit
