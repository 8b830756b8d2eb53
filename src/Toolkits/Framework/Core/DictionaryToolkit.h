#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

#include <string>

namespace NmToolkit
{
// The process-wide dictionary of named toolkits.
class ImDictionaryToolkit : public ImToolkit
{
public:
    // Builds a toolkit from the configuration through the toolkit factory and keeps it under the
    // name. A name in use: CmInvalidArgumentError<1> ("name"); no toolkit built:
    // CmConfigurationError<0>. On failure the name stays free.
    virtual void Add(const std::string& name, const std::string& configuration) = 0;
    // Deletes the named toolkit and frees the name. Unknown name: CmInvalidArgumentError<1>
    // ("name"); an entry still referenced or still being added: CmInvalidOperationError<0>
    // ("Remove").
    virtual void Remove(const std::string& name) = 0;
};
} // namespace NmToolkit
