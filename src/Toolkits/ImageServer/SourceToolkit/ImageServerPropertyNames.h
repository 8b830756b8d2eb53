#pragma once

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The per-item properties an image server sends, by flag; names compare exactly.
enum image_server_property_t : uint32_t
{
    PropertyNextBeginTime = 1,
    PropertyPrevBeginTime = 2,
    PropertySequenceNumber = 4,
    PropertyRecordedSignatures = 8,
    PropertyHasMotion = 16,
    PropertyPrivacyMask = 32,
};

// The flag of one of the six names; 0 for any other.
uint32_t GetPropertyFlag(const std::string& name);
} // namespace NmToolkit
