#pragma once

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/GenericError.h"

#include <cstdint>

// The error of the video bitstream readers and parsers: the data source, the bit reader and the
// codec parsers throw nothing else.
namespace NmMediaProcessing
{
struct SmVideoParserTag;
using CmVideoParserErrorCode = NmError::CmErrorCode<SmVideoParserTag>;
using CmVideoParserError = NmError::CmGenericError<CmVideoParserErrorCode, CmMediaProcessingError>;

// The codes and what each stands for; the messages are the thrower's.
enum EmVideoParserError : int32_t
{
    // A syntax element outside its legal range, a missing or unknown parameter set, an
    // unsupported SEI payload.
    IllegalValue = 1,
    // The unit is shorter than its syntax needs, or lacks its start code.
    UnitTooShort = 3,
    GolombCodeTooLong = 4,
    // Units in an order an access unit does not allow.
    IllegalUnitOrder = 5,
    // A read past the end of the data source.
    DataEndsEarly = 6,
    // A stream feature the parser does not support.
    Unsupported = 7,
};
} // namespace NmMediaProcessing
