#pragma once

#include "Primitives/Common/CodedError.h"

namespace NmTimeStamp
{
// The error of time spans, time stamps and their texts. Codes: 0 stamp from milliseconds, 1
// calendar fields and zone times, 9 zone rules and short texts, 10 stamp from calendar fields,
// 11 current time, 12 RFC 3339 text, 14 offset from UTC.
class CmTimeError : public NmError::CmCodedError<CmTimeError>
{
public:
    using CmCodedError::CmCodedError;
};
} // namespace NmTimeStamp
