#pragma once

namespace NmCommon
{
// Whether the machine's cryptography runs in FIPS-approved mode; a failing query counts as off.
// Algorithms that the mode forbids (MD5) refuse to run while it is on.
bool IsFipsModeEnabled();
} // namespace NmCommon
