#pragma once

#include "Primitives/Common/Error.h"

#include <memory>

namespace NmGUID
{
// The error of GUID generation; it carries no code.
class CmGUIDError : public NmError::CmError
{
public:
    using CmError::CmError;

    std::unique_ptr<NmError::CmError> Clone() const override { return std::make_unique<CmGUIDError>(*this); }
};
} // namespace NmGUID
