#pragma once

#include "Toolkits/Framework/Core/MediaDataVector.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace NmToolkit
{
class CmSourceToolkitWrapper;

// Hands recorded audio out one package at a time although the source delivers it in vectors of
// packages, and positions the source. A package handed out shares the ownership of its vector,
// so a caller may keep it as long as it likes.
class CmAudioDataDevectorizer
{
public:
    // An empty wrapper: CmInvalidArgumentError<1>.
    explicit CmAudioDataDevectorizer(std::shared_ptr<CmSourceToolkitWrapper> wrapper);

    // The next package, or nothing at the end of what the source has.
    std::shared_ptr<ImData> FetchDataAndMoveNext();
    // True when positioned at `time` (milliseconds since 1970) or, after a move, near it.
    bool MoveToIfNeeded(int64_t time);
    // Positions the source at or after `time`; false when it moved but handed out nothing. At
    // the end of the recording it is at its end and still answers true.
    bool MoveTo(int64_t time);

private:
    // The next vector from the source, or nothing; a record of another kind:
    // CmNotSupportedError<0>.
    std::shared_ptr<ImMediaDataVector> SafeFetchDataAndMoveNext();
    void SetCurrentVector(std::shared_ptr<ImMediaDataVector> vector);
    // The element before the first that begins later than `time`; -1 when there is none such.
    int32_t FindElementIndex(int64_t time) const;
    bool LocateInVector(int64_t time);

    std::shared_ptr<CmSourceToolkitWrapper> m_wrapper;
    std::shared_ptr<ImMediaDataVector> m_current;
    std::vector<ImMediaData*> m_elements; // of the current vector
    // The vectors that were current before, newest last.
    std::deque<std::shared_ptr<ImMediaDataVector>> m_history;
    int32_t m_index = -1;
    bool m_atEnd = true;
};
} // namespace NmToolkit
