#pragma once

namespace NmMediaProcessing
{
// A unit of a video stream as a parser read it: one object per unit, holding the syntax
// elements read. Owned by whoever receives it from the parser.
class ImParsedVideoStreamUnit
{
public:
    virtual ~ImParsedVideoStreamUnit() = default;
};
} // namespace NmMediaProcessing
