#pragma once

#include "Primitives/Common/GenericError.h"

namespace NmMediaProcessing
{
struct SmStaticImageAllocationTag;
// The code of a static-allocation failure: 1 for every failure of that kind.
using CmStaticImageAllocationErrorCode = NmError::CmErrorCode<SmStaticImageAllocationTag>;

// A request that the caller's memory under a static allocator cannot serve: an integrity error
// (code 2) that also carries its static-allocation code.
using CmStaticImageAllocationError =
    NmError::CmGenericErrorWithBaseErrorCode<CmStaticImageAllocationErrorCode, NmError::CmIntegrityError, 2>;
} // namespace NmMediaProcessing
