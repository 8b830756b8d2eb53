#pragma once

#include "Primitives/Common/CodedError.h"

namespace NmXerces
{
// The XML wrapper's error. Codes: 0 making a parser failed, 1 no DOM implementation, 3 loading
// failed, 4 creating a document failed, 6 and 7 serialising a document or a node failed, 8 an
// XPath selection failed, 9 copying a node failed, 11 a typed value did not convert.
class CmXmlError : public NmError::CmCodedError<CmXmlError>
{
public:
    using CmCodedError::CmCodedError;
};

// Why every parse of the wrapper and of the streaming reader refuses a document type
// declaration: outside texts could make it fetch external entities or expand nested ones
// without limit.
inline constexpr const char* DoctypeRefused = "Document type declarations are not accepted";
} // namespace NmXerces
