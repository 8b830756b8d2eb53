#pragma once

#include "TestSupport/RefusingTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase::NmColumnStoreTest
{
// A table that answers what a table column asks of it and keeps the events it is given; any
// other call fails the test with an error.
struct SmRecordingTable : NmTableTest::CmRefusingTable
{
    struct SmPosted
    {
        std::string source;
        uint32_t id;
        uint32_t severity;
        std::string text;
    };
    std::vector<SmPosted> events;
    NmTimeStamp::CmTimeStamp endTime = NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0} >> 1);
    uint32_t signingAlgorithm = 0;

    NmTimeStamp::CmTimeStamp GetEndTime() override { return endTime; }
    std::string GetName() override { return "table"; }
    void PostEvent(const std::string& extraText, uint32_t eventId, uint32_t severity, const std::string& text) override
    {
        events.push_back({extraText, eventId, severity, text});
    }
    bool live = true;
    bool IsLiveTable() override { return live; }
    NmTimeStamp::CmTimeSpan GetBufferedTimeSpan() override { return NmTimeStamp::CmTimeSpan(); }
    uint32_t GetSigningAlgorithm() override { return signingAlgorithm; }
};
} // namespace NmDatabase::NmColumnStoreTest
