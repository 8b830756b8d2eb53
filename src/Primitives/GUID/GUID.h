#pragma once

#include "Primitives/GUID/posix/GUIDOS.h"

#include <string>

namespace NmGUID
{
// The system's 128-bit identifier, a value. A new object is the nil GUID. Its text has 36
// characters in groups of 8-4-4-4-12 hexadecimal digits without braces, written upper case and
// read in either case.
class CmGUID : public CmGUIDOS
{
public:
    CmGUID() = default;
    CmGUID(const CmGUID&) = default;
    CmGUID& operator=(const CmGUID&) = default;

    // A newly generated GUID replaces the value. Throws CmGUIDError (an NmError::CmError) and
    // leaves the value as it was when none can be generated.
    void GenerateNew();
    std::string GetAsString() const;
    // True and the value replaced for a valid GUID text; false and the value unchanged otherwise.
    bool SetFromString(const std::string& text);

    const SmGUID& GetGUID() const { return m_guid; }

    // The text of a newly generated GUID.
    static std::string NewGuidString();

private:
    SmGUID m_guid;
};
} // namespace NmGUID
