#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <string>

namespace NmImageServer
{
// Reads a privacy mask written as XML, the form image servers send Base64-encoded in their
// image headers:
//     <mask><methods>
//       <solid value="1" removable="false"><red>0</red><green>0</green><blue>0</blue></solid>
//       <blurring value="2" removable="true"><level>40</level></blurring>
//     </methods><grid size="8x8"><row index="0" values="0102000000000000"/></grid></mask>
// The grid is 8, 16, 32 or 64 cells square; each row gives one hexadecimal byte per cell, 0 for
// unmasked or the selector of a method of the same document. Selectors and colours keep their
// low eight bits, levels above 100 count as 100.
//
// Throws std::invalid_argument with the reason for every fault of the text, and
// std::out_of_range ("stoi argument out of range") for a number beyond 32 bits.
NmMediaProcessing::CmPrivacyMaskGridDefinition ParsePrivacyMaskDefinitionXml(const std::string& xml);
} // namespace NmImageServer
