/*
 * Builds and clones the request layer's error, which adds a kind number to what CmError keeps.
 */
#include "Database/Server/Common/RequestError.h"

namespace NmDatabase
{
CmRequestError::CmRequestError(std::string location, std::string message, uint32_t kind)
    : CmError(std::move(location), std::move(message))
    , m_kind(kind)
{
}

CmRequestError::CmRequestError(std::string location, std::string message, uint32_t kind, const NmError::CmError& inner)
    : CmError(std::move(location), std::move(message), inner)
    , m_kind(kind)
{
}

CmRequestError::~CmRequestError() = default;

std::unique_ptr<NmError::CmError> CmRequestError::Clone() const
{
    // Copies as the derived class, so a clone made through a CmError reference keeps its kind.
    return std::make_unique<CmRequestError>(*this);
}
} // namespace NmDatabase
