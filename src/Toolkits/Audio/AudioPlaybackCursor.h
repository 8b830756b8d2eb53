#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"

#include <memory>

namespace NmToolkit
{
// Where recorded playback stands: the media time of the next hand-over, the end of the package
// held for it counted by adding packet durations (so that rounded package times do not make the
// pacing drift), and that package.
class CmAudioPlaybackCursor
{
public:
    // At `position` (milliseconds since 1970), holding nothing.
    explicit CmAudioPlaybackCursor(int64_t position = 0);

    // Holds a package and `package` begins at most one second after the held package's end.
    bool IsNear(const ImData& package) const;
    // Takes `package` next: right after the held one when near, else afresh at its begin.
    void Advance(const std::shared_ptr<ImData>& package);
    // Moves 10 ms past the held package's end, or past the position when none is held, holding
    // nothing.
    void Skip();
    // The wall-clock time at which the position is due.
    NmTimeStamp::CmTimeStamp DueTime(const NmTimeStamp::CmTimeStamp& wallStart,
                                     const NmTimeStamp::CmTimeStamp& mediaStart) const;

    const std::shared_ptr<ImData>& Held() const { return m_held; }
    const NmTimeStamp::CmTimeStamp& Position() const { return m_position; }

private:
    NmTimeStamp::CmTimeStamp m_position;
    NmTimeStamp::CmTimeStamp m_continuousEnd;
    std::shared_ptr<ImData> m_held;
};
} // namespace NmToolkit
