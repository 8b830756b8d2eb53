#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// A privacy mask written as one line of text, as cameras and chain configurations give it:
// "columns x rows", then one segment per row of "0" (not masked) and "1" (masked) characters,
// segments separated by ";". "8x2;00000000;00011000". Faults throw std::invalid_argument with
// the reason; nothing is returned unless the whole grid was read.
namespace NmToolkit
{
// A grid of rows x columns whose masked cells use one solid black method (selector 1, not
// removable); a grid without masked cells has no method. "0x0" is the empty grid.
NmMediaProcessing::CmPrivacyMaskGridDefinition ParsePrivacyMaskGridConfiguration(const std::string& text);

// The counts and the cell bytes (0 or 1, row after row). Each count is one decimal integer from
// 0 to 9999, blanks around it allowed, and either both are 0 or neither. Text after a second "x"
// in the size and segments after the last row are ignored. The cells are taken only from rows
// present in the text, so the text bounds what is allocated, whatever the counts say.
void ParsePrivacyMaskGridText(const std::string& text, uint32_t& columns, uint32_t& rows, std::vector<uint8_t>& cells);

// One count from the whole of `stream`.
uint32_t ParsePrivacyMaskGridDimension(std::istream& stream);
} // namespace NmToolkit
