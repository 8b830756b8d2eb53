#pragma once

#include "Primitives/Common/CodedError.h"

namespace NmBitStream
{
// Codes: 0 a mode the stream cannot serve, 1 no data to read, 2 a request wider than 32 bits.
class CmBitStreamError : public NmError::CmCodedError<CmBitStreamError>
{
public:
    using CmCodedError::CmCodedError;
};
} // namespace NmBitStream
