#pragma once

#include "Toolkits/Framework/Core/Data.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace NmToolkit
{
// The items a fork input holds for its branches, newest first. Items are numbered 1, 2, 3 ... in
// push order and never renumbered from the front: the item at index i carries the number
// (item counter - i), so a removal behind the front shifts the older ones up by one. The queue
// keeps at most its limit of media items and ten more than the limit of other items; while a
// group of pictures is buffered the media limit is that of the buffer. Not locked: the input
// guards it.
class CmQUORLMediaQueue
{
public:
    static constexpr uint64_t GopBufferLimit = 1000;

    CmQUORLMediaQueue(uint64_t maxQueueLength, bool bufferCurrentGop);

    // Takes the item over and trims.
    void Push(std::shared_ptr<ImData> item);
    // Drops every item; the numbering goes on.
    void Clear();

    // Whether decoding can start at the item; only items that are video stream packets without
    // the key-frame bit cannot.
    static bool IsGopStart(const ImData& item);

    const std::deque<std::shared_ptr<ImData>>& Items() const { return m_items; }
    uint64_t MediaCount() const { return m_mediaCount; }
    uint64_t ItemCounter() const { return m_itemCounter; }
    // The number of the newest item that started a group of pictures; 0 for none.
    uint64_t LastGopStart() const { return m_lastGopStart; }
    void ResetLastGopStart() { m_lastGopStart = 0; }

private:
    void Trim(uint64_t limit);
    bool PopMediaFrame();
    bool PopNonMediaFrame();

    uint64_t m_maxQueueLength;
    bool m_bufferCurrentGop;
    std::deque<std::shared_ptr<ImData>> m_items;
    uint64_t m_mediaCount = 0;
    uint64_t m_itemCounter = 0;
    uint64_t m_lastGopStart = 0;
};
} // namespace NmToolkit
