#include "Database/Protocol/ResponseError.h"

namespace NmDatabase
{
CmResponseError::CmResponseError(std::string location, std::string message, uint32_t kind)
    : CmError(std::move(location), std::move(message))
    , m_kind(kind)
{
}

CmResponseError::CmResponseError(std::string location, std::string message, uint32_t kind,
                                 const NmError::CmError& inner)
    : CmError(std::move(location), std::move(message), inner)
    , m_kind(kind)
{
}

CmResponseError::~CmResponseError() = default;

std::unique_ptr<NmError::CmError> CmResponseError::Clone() const
{
    return std::make_unique<CmResponseError>(*this);
}
} // namespace NmDatabase
