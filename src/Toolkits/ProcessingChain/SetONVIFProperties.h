#pragma once

#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/ProcessingChain/ONVIFParser.h"

namespace NmToolkit
{
// "set_onvif_properties": a metadata stream packet carrying an ONVIF analytics document is
// handed out with the properties the document gives (CmONVIFParser) in place of its own; every
// other item passes unchanged. "enable" other than "true" passes everything unchanged.
class CmSetONVIFProperties : public CmDXRSourceToolkit
{
public:
    explicit CmSetONVIFProperties(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    bool m_enabled = true;
    CmONVIFParser m_parser;
};
} // namespace NmToolkit
