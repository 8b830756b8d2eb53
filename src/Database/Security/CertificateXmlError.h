#pragma once

#include "Primitives/Common/Error.h"

namespace NmDatabase::XML
{
// A certificate document that cannot be read.
class CmCertificateXmlError : public NmError::CmError
{
public:
    using NmError::CmError::CmError;
};
} // namespace NmDatabase::XML
