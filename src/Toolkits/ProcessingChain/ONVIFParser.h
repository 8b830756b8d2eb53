#pragma once

#include "Primitives/Xerces/SaxReaderCallback.h"
#include "Toolkits/Framework/Core/ExtendedPropertySet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// Turns one ONVIF analytics "MetadataStream" document into properties: each frame property
// under its name, each object's properties under name "[index]", the object ids under
// "ObjectId[index]" (objects with an id counted from 0 in document order), and
// "NumberOfObjects". Element and attribute names compare by local name without case; elements
// the walk does not expect at their place are skipped with their content. Cameras send these
// documents, so a document type declaration ends the read like any malformed text: what was
// read before stays. One call at a time.
class CmONVIFParser : private NmXerces::CmSaxReaderCallback
{
public:
    std::shared_ptr<CmExtendedPropertySet> Parse(const uint8_t* data, uint64_t size);

private:
    void OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override;
    void OnEndElement(const std::string& name) override;
    void OnCharacters(const std::string& text) override;
    void AddProperty();

    uint32_t m_state = 0;
    int32_t m_skipDepth = 0;
    uint32_t m_objectCount = 0;
    std::string m_objectId;
    std::string m_propertyType;
    std::string m_propertyName;
    std::string m_propertyText;
    std::shared_ptr<CmExtendedPropertySet> m_result;
};
} // namespace NmToolkit
