#pragma once

#include "Primitives/Common/Error.h"

// The error of record hashing, certificates and record signatures. Its messages are the texts
// that stored files, exports and callers know; a Crypto++ failure appends the library's text.
namespace NmDatabase::Signatures
{
class CmSignaturesError : public NmError::CmError
{
public:
    using NmError::CmError::CmError;
};
} // namespace NmDatabase::Signatures
