#pragma once

#include <istream>
#include <ostream>

namespace NmMediaProcessing
{
// A unit of a video stream as a parser read it: one object per unit, holding the syntax
// elements read. Owned by whoever receives it from the parser.
class ImParsedVideoStreamUnit
{
public:
    virtual ~ImParsedVideoStreamUnit() = default;

    // Sets the fields back as each class says.
    virtual void Reset() = 0;
    // True when `other` is of the very same class and every field is equal.
    virtual bool IsEqual(const ImParsedVideoStreamUnit& other) const = 0;
    // Appends the unit's text form: its header section, then its own section.
    virtual void Dump(std::ostream& out) const = 0;
    // Reads the unit's own section, the header section having been read by the caller to know
    // the class. Text that does not fit the class leaves the fields in a mix of old and read
    // values; counts beyond what the syntax allows set the stream's fail state and stop the load.
    virtual void Load(std::istream& in) = 0;
};
} // namespace NmMediaProcessing
