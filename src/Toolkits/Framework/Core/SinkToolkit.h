#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/Toolkit.h"

namespace NmToolkit
{
// A toolkit that takes data in and feeds a target.
class ImSinkToolkit : public ImToolkit
{
public:
    // Attaches the sink to its target; without a usable target: CmConfigurationError<0>.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Reserved for sinks that buffer; no sink gives them behaviour yet and nothing calls them.
    virtual void Flush() = 0;
    virtual void Reset() = 0;
    // Passes one data object in (the caller keeps it); not connected: CmNotConnectedError<1>.
    virtual void PutData(ImData* data) = 0;
};
} // namespace NmToolkit
