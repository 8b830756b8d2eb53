#pragma once

#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <string>

namespace NmToolkit
{
// What a still-image export reads from its configuration at every Export and Estimate.
struct SmStillImageExportConfiguration
{
    bool removableMasksLifted = false;
    std::string trackToolkit; // the "track/toolkit" element as UTF-8 text
    std::string codecName;
    std::string timeZone = "local";
    NmTimeStamp::CmTimeStamp begin;
    NmTimeStamp::CmTimeStamp end;
    NmFile::CmDirectory directory;
};

// Reads "/toolkit/config": codec_name, span, track/toolkit, directory, time_zone and
// removable_masks_lifted, in that order; the first fault throws its CmInvalidArgumentError
// (a text that is no XML: CmInvalidArgumentError<2> naming "/toolkit").
SmStillImageExportConfiguration ReadStillImageExportConfiguration(const std::string& configuration);
} // namespace NmToolkit
