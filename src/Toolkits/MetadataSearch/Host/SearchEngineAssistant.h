#pragma once

#include "Toolkits/MetadataSearch/Host/SearchEngineObject.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// A plug-in's assistant object for one device declaration. Made by
// CmSearchEngine::CreateAssistant; used by one thread at a time.
class CmSearchEngineAssistant : public CmSearchEngineObject<kvxrAssistant_t>
{
public:
    using CmSearchEngineObject::CmSearchEngineObject;

    // `response` becomes what the plug-in answered; untouched when it set no answer. Refused:
    // CmStreamError<3>.
    virtual void ProcessRequest(const std::string& request, std::string& response);
    // Erases the indexed data from `from` to `to` (milliseconds since 1970). Refused:
    // CmStreamError<3>.
    virtual void Erase(int64_t from, int64_t to);
};
} // namespace NmToolkit
