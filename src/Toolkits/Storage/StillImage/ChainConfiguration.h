#pragma once

#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
// One element of a processing chain: its name and attributes in order.
struct SmChainElement
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A "source"/"dxr" configuration whose "config" holds `outer`, which holds `inner`, which holds a
// copy of the track toolkit element. A track text that is no XML: CmInvalidArgumentError<0>
// naming "/toolkit/config/track" with the parser's description.
std::string StillImageChainConfiguration(const std::string& trackToolkit, const SmChainElement& outer,
                                         const SmChainElement& inner);
} // namespace NmToolkit
