#pragma once

#include <cstdint>
#include <string>

namespace NmToolkit
{
class ImData;

// What the still-image export knows of one picture file type: the chain that turns the recorded
// track into frames of that type, the file a frame becomes, and how many bytes that file takes.
// One helper serves one export call on its thread.
class ImCodecHelper
{
public:
    virtual ~ImCodecHelper() = default;

    // The bytes the file for `item` would take. An item of the wrong shape: CmStreamError<0>.
    virtual uint64_t GetSizeOfEncodedData(const ImData* item) = 0;
    // Writes the file for `item`, named by its time, creating the directory as needed. The file
    // appears under its name only whole. Wrong shapes: CmStreamError<0>; file system errors
    // pass as the system's file errors.
    virtual void OutputDataToFile(const ImData* item) = 0;
    // Discards what this helper wrote: its files, and the directory levels it created once they
    // are empty. What was there before stays.
    virtual void RemoveOutputDirectory() = 0;
    // The processing-chain configuration that reads `trackToolkit` and hands out frames of this
    // type. A track text that is no XML: CmInvalidArgumentError<0> ("/toolkit/config/track").
    virtual std::string CreateSourceToolkitConfiguration(const std::string& trackToolkit,
                                                         bool removableMasksLifted) = 0;
};
} // namespace NmToolkit
