#pragma once

namespace NmMediaProcessing
{
// The common base of the bitstream parsers of every codec; each codec's own interface adds the
// operations, whose records differ from codec to codec. A parser belongs to one thread at a time.
class ImVideoParser
{
public:
    virtual ~ImVideoParser() = default;
};
} // namespace NmMediaProcessing
