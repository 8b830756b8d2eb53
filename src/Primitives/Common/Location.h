#pragma once

#include <string>

namespace NmError
{
// "Nm...::Cm...::Method (line path, 42)": the qualified function name reduced from the
// compiler's signature text (return type, parameters and qualifiers removed), the source path as
// the build gives it, and the line.
std::string MakeLocation(const char* prettyFunction, const char* file, int line);

// Where a check that may throw stands, kept as the compiler's texts so that it costs nothing
// until an error is built from it (QM_PLACE).
struct SmSourcePlace
{
    const char* function;
    const char* file;
    int line;
};

inline std::string MakeLocation(const SmSourcePlace& place)
{
    return MakeLocation(place.function, place.file, place.line);
}

// The qualified name inside a compiler signature text such as
// "void NmTimeStamp::CmTimeStamp::Set(int) const".
std::string ReduceFunctionName(const char* prettyFunction);
} // namespace NmError

// The location text of the place that throws; every error of the system is built with it.
#define QM_LOCATION (::NmError::MakeLocation(__PRETTY_FUNCTION__, __FILE__, __LINE__))
// The same place, for a check that builds the text only if it throws.
#define QM_PLACE (::NmError::SmSourcePlace{__PRETTY_FUNCTION__, __FILE__, __LINE__})
