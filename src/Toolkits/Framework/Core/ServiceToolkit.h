#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

#include <string>

namespace NmToolkit
{
// A toolkit that answers requests.
class ImServiceToolkit : public ImToolkit
{
public:
    // Handles one request and writes its answer into `response`.
    virtual void ProcessRequest(const std::string& request, std::string& response) = 0;
};
} // namespace NmToolkit
