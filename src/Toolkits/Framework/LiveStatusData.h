#pragma once

#include "Toolkits/Framework/OutOfBandData.h"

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
} // namespace NmToolkit
