#pragma once

#include "Toolkits/Framework/Data.h"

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
} // namespace NmToolkit
