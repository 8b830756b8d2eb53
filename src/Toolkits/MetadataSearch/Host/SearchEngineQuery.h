#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineObject.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// A plug-in's query object for one device declaration. Made by CmSearchEngine::CreateQuery.
// GetData runs on a pool thread while Start, Stop and UpdateConfiguration may come from another;
// the plug-in object answers for that, the wrapper keeps no state between calls.
class CmSearchEngineQuery : public CmSearchEngineObject<kvxrQuery_t>
{
public:
    using CmSearchEngineObject::CmSearchEngineObject;

    // The span the search was started with, handed on unchanged. Refused: CmStreamError<0>.
    virtual void Start(int64_t begin, int64_t end);
    // Refused: CmStreamError<0>.
    virtual void Stop();
    // The next result, a CmSearchEngineData the caller owns, or null when the plug-in has none
    // now. `data` must be null on entry. Refused: CmStreamError<0>.
    virtual void GetData(ImData** data);
    // Refused: CmInvalidArgumentError<1> naming the setting and its value.
    virtual void UpdateConfiguration(const std::string& name, const std::string& value);
};
} // namespace NmToolkit
