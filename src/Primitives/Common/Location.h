#pragma once

#include <string>

namespace NmError
{
// "Nm...::Cm...::Method (line path, 42)": the qualified function name reduced from the
// compiler's signature text (return type, parameters and qualifiers removed), the source path as
// the build gives it, and the line.
std::string MakeLocation(const char* prettyFunction, const char* file, int line);

// The qualified name inside a compiler signature text such as
// "void NmTimeStamp::CmTimeStamp::Set(int) const".
std::string ReduceFunctionName(const char* prettyFunction);
} // namespace NmError

// The location text of the place that throws; every error of the system is built with it.
#define QM_LOCATION (::NmError::MakeLocation(__PRETTY_FUNCTION__, __FILE__, __LINE__))
