#pragma once

#include "Toolkits/Framework/Data.h"

namespace NmToolkit
{
class ImEventData : public ImData
{
public:
    // The event's XML description.
    virtual std::string GetEventText() const = 0;
};
} // namespace NmToolkit
