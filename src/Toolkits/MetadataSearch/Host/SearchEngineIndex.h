#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineObject.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <string>

namespace NmToolkit
{
// A plug-in's index object for one device declaration. Made by CmSearchEngine::CreateIndex;
// used by one thread at a time.
class CmSearchEngineIndex : public CmSearchEngineObject<kvxrIndex_t>
{
public:
    using CmSearchEngineObject::CmSearchEngineObject;

    // Hands one item to the plug-in. Refused: CmStreamError<3>.
    virtual void Index(const ImData& item);
    // Refused: CmInvalidArgumentError<1> naming the setting and its value.
    virtual void UpdateConfiguration(const std::string& name, const std::string& value);
};
} // namespace NmToolkit
