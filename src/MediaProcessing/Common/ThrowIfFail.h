#pragma once

#include "Platform/Com/Com.h"

#include <string>

namespace NmMediaProcessing
{
// Checks the result of a Direct3D call: returns for a success code; for a failure writes
// "DirectX11 command failed. COM error = " and the system's text for the code to the debugger
// output and throws NmError::CmError with that text.
void throw_if_fail(HRESULT result);

// The system's text for a result code without its line break; for codes it has no text for,
// "IDispatch error #n" in the dispatch range and "Unknown error 0x..." otherwise.
std::string ComErrorMessage(HRESULT result);
} // namespace NmMediaProcessing
