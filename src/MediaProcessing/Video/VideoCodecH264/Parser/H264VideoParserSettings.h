#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// How strictly the H.264 parser reads, and what it hands back.
struct SmH264VideoParserSettings
{
    // 0: range checks on, missing start codes and parameter sets fail the unit quietly. 1: range
    // checks on, such failures throw, and unsupported SEI payloads and same-parity field pairs are
    // refused. 2 and above: no range checks, failures throw.
    uint32_t validationLevel = 0;
    // The parsed unit goes to the caller in the result.
    bool keepParsedUnit = false;
    // The first user data unregistered message of an SEI unit is copied into the result.
    bool extractUserData = false;
    // Every slice result carries the active sequence's picture size.
    bool attachPictureSize = false;
};
} // namespace NmMediaProcessing
