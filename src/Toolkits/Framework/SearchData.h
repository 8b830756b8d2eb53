#pragma once

#include "Toolkits/Framework/Data.h"

namespace NmToolkit
{
// A search result or index item.
class ImSearchData : public ImData
{
public:
    // The text that travels with the result.
    virtual std::string GetText() const = 0;
};
} // namespace NmToolkit
