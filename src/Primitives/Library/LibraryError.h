#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmLibrary
{
// The error of loading, unloading and looking into libraries.
class CmLibraryError : public NmError::CmCodedError<CmLibraryError>
{
public:
    using CmCodedError::CmCodedError;
};

enum LibraryErrorCode : uint32_t
{
    LibraryErrorLoad = 0,
    LibraryErrorUnload = 1,
    LibraryErrorLookup = 3,
};
} // namespace NmLibrary
