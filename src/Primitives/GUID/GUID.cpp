/*
 * Holds a GUID value on top of the platform routines; generating and parsing fill a local GUID
 * first and store it only on success, so a failure leaves the old value in place.
 */
#include "Primitives/GUID/GUID.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/GUID/GUIDError.h"

namespace NmGUID
{
void CmGUID::GenerateNew()
{
    SmGUID guid;
    if (CreateGuid(guid) < 0)
        throw CmGUIDError(QM_LOCATION, "Error generating new GUID!");
    m_guid = guid;
}

std::string CmGUID::GetAsString() const
{
    std::string text = UuidToString(m_guid);
    // UuidToString writes lower-case digits.
    NmCommon::MakeUpper(text);
    return text;
}

bool CmGUID::SetFromString(const std::string& text)
{
    SmGUID guid;
    if (UuidFromString(text, guid) != 0)
        return false;
    m_guid = guid;
    return true;
}

std::string CmGUID::NewGuidString()
{
    CmGUID guid;
    guid.GenerateNew();
    return guid.GetAsString();
}
} // namespace NmGUID
