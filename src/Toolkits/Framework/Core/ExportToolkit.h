#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

namespace NmToolkit
{
// An export of recorded media into files or another store. Export and Estimate run on the
// caller's thread; Stop, StopEstimation and GetProgress are meant for another thread meanwhile.
class ImExportToolkit : public ImToolkit
{
public:
    enum export_status_t : int32_t
    {
        export_status_done = 0,      // ran to its end
        export_status_empty = 1,     // ended without exporting anything
        export_status_stopped = 2,   // ended early by Stop or StopEstimation
        export_status_unverified = 3 // ran to its end although recorded signatures failed their check
    };

    // Runs the whole export. `result` receives a result object when the export hands one out
    // (the caller owns it) and stays null otherwise; when `configuration` is given it receives
    // the configuration of a source toolkit that reads the exported data, or is emptied.
    // Failures are toolkit errors.
    virtual export_status_t Export(ImExportData*& result, std::string* configuration) = 0;
    // Asks a running Export to end at its next step; true keeps what was written, false discards it.
    virtual void Stop(bool keep) = 0;
    // Runs the export without writing and stores the estimated output size in bytes.
    virtual export_status_t Estimate(uint64_t* estimate) = 0;
    virtual void StopEstimation() = 0;
    // Percent done: 0 at the start, 100 at the end.
    virtual int64_t GetProgress(std::string* text) = 0;
    virtual void UpdateConfiguration(const configuration_list_t& settings) = 0;
    virtual void UpdateConfiguration(const std::string& name, const std::string& value) = 0;
};
} // namespace NmToolkit
