#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

namespace NmToolkit
{
// A toolkit that delivers media. The live, playback and search faces derive it virtually, so a
// toolkit with several faces has one connection shared by all of them.
class ImSourceToolkit : public ImToolkit
{
public:
    // Chooses which of the requested per-frame properties the toolkit attaches to its data and
    // adds each supported name to `delivered` (others are ignored), then connects as below. An
    // empty request is the same as Connect(timeout).
    virtual void Connect(const property_names_t& requested, property_names_t& delivered, int64_t timeout) = 0;
    // Connects to the data behind the toolkit within `timeout` milliseconds; failures are
    // toolkit errors such as CmNotConnectedError<0>.
    virtual void Connect(int64_t timeout) = 0;
    // Ends the connection and any running stream; the toolkit may connect again.
    virtual void Disconnect() = 0;
    // Applies the pairs in list order, each as the operation below.
    virtual void UpdateConfiguration(const configuration_list_t& settings) = 0;
    // Changes one setting of the running toolkit; each toolkit decides which settings may change.
    virtual void UpdateConfiguration(const std::string& name, const std::string& value) = 0;
};
} // namespace NmToolkit
