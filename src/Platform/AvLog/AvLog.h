#pragma once

// The codec library writes its complaints (missing parameter sets, damaged headers) to the
// standard error stream unless told otherwise; a library embedded in a client must not. Routes
// them, at the codec library's own log level, to the debugger output (silent by default).
// Idempotent and safe from any thread; every user of the codec library calls it before opening
// a codec.
namespace NmPlatform
{
void RouteAvLogToDebugOutput();
} // namespace NmPlatform
