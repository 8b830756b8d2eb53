#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"

#include <cstddef>
#include <list>
#include <memory>

namespace NmToolkit
{
// A source in front of a recorded source that remembers the last few items it fetched, so that
// single steps back and forth and moves to a time among them are answered without asking the
// inner source again. Decoder elements place it before a first input with a playback face. Live
// operations pass straight through and forget what is remembered.
//
// The inner source belongs to the caller and must outlive the cache; the cache is used by one
// thread, the one that drives the element that placed it.
class CmCache : public ImPlaybackSourceToolkit, public ImLiveSourceToolkit
{
public:
    static constexpr size_t WindowCapacity = 3;

    explicit CmCache(ImSourceToolkit* inner);
    CmCache(const CmCache&) = delete;
    CmCache& operator=(const CmCache&) = delete;
    ~CmCache() override = default;

    void Break() override;
    // Both forms and Disconnect forget what is remembered.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    // Without an inner playback face: CmInvalidOperationError<0> ("UpdatePlaybackStreamSelection").
    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    // Forget the position (the remembered items stay for later moves).
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    // From a remembered position: a move to the next or previous item, answered from the
    // remembered items when they hold it.
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    // Answered from the remembered items when the time lies among them; otherwise the inner
    // source moves (one step when it stands next to the target) and its item is fetched. A
    // fetch that fails after a successful move still reports success, with no item remembered
    // there. A criterion outside 0 to 4: CmInvalidArgumentError<1> ("searchCriteria").
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    // A copy of the item at the position, fetched from the inner source when not remembered.
    get_data_status_t GetData(ImData*& data) override;

    // Without an inner live face: CmInvalidOperationError<0> naming the operation; StopLiveStream
    // then does nothing.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    using item_ptr_t = std::shared_ptr<ImData>;

    // The remembered item MoveTo(t, c) stands for; null when the window does not answer it.
    item_ptr_t FindInWindow(int64_t time, search_criteria_t criteria) const;
    // Puts an item fetched after MoveTo(t, c) into the window.
    void Remember(const item_ptr_t& item, int64_t time, search_criteria_t criteria);
    void Forget();
    ImPlaybackSourceToolkit& Playback() const;
    ImLiveSourceToolkit& Live(const char* operation) const;

    ImSourceToolkit* m_inner;
    ImPlaybackSourceToolkit* m_innerPlayback;
    ImLiveSourceToolkit* m_innerLive;
    // The item the position stands on; empty when only the inner source knows the position.
    item_ptr_t m_current;
    // The item the inner source stands on; empty when it may stand elsewhere.
    item_ptr_t m_innerPosition;
    // Remembered items in time order, oldest first.
    std::list<item_ptr_t> m_window;
};
} // namespace NmToolkit
