#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

// A walk with MoveNext and GetData over 10^6 frames of a recording, through the playback cache
// and through the source it wraps alone. The cache reads ahead on no thread, so every step of
// its walk goes through the source too: the difference is what the cache adds per move.

namespace
{
using NmToolkit::ImData;
using NmToolkit::ImPlaybackSourceToolkit;

constexpr int64_t Items = 1'000'000;
constexpr int64_t First = 1'600'000'000'000;
constexpr int64_t Spacing = 40;

// Frames `Spacing` apart from `First`, each built when it is read, over one shared packet, with
// both neighbour times.
class CmWalkSource final : public ImPlaybackSourceToolkit
{
public:
    CmWalkSource()
    {
        auto* packet = new NmGenericByteData::CmGenericVideoStreamDataPacket(true);
        m_packet = NmToolkit::CmMediaData_NEW::byte_data_ptr_t(packet);
        packet->Allocate(64);
        packet->SetCodec(10);
        packet->SetKeyFrame(true);
    }

    void Break() override {}
    void Connect(const NmToolkit::property_names_t& requested, NmToolkit::property_names_t& delivered, int64_t) override
    {
        delivered = requested;
    }
    void Connect(int64_t) override {}
    void Disconnect() override {}
    void UpdateConfiguration(const NmToolkit::configuration_list_t&) override {}
    void UpdateConfiguration(const std::string&, const std::string&) override {}

    void UpdatePlaybackStreamSelection(NmToolkit::stream_selection_t) override {}
    move_status_t MoveFirst() override { return Place(0); }
    move_status_t MoveLast() override { return Place(Items - 1); }
    move_status_t MoveNext() override { return Place(m_index + 1); }
    move_status_t MovePrevious() override { return Place(m_index - 1); }
    move_status_t MoveNextSequence() override { return move_status_no_data; }
    move_status_t MovePreviousSequence() override { return move_status_no_data; }
    // Enough for the put-back moves of the cache, which name an item's own begin time.
    move_status_t MoveTo(int64_t time, search_criteria_t) override { return Place((time - First) / Spacing); }
    get_data_status_t GetData(ImData*& data) override
    {
        const int64_t begin = First + m_index * Spacing;
        auto* set = new NmToolkit::CmPropertySet;
        const NmToolkit::CmMediaData_NEW::property_set_ptr_t properties(set);
        if (m_index + 1 < Items)
            set->SetProperty(NmToolkit::NmPropertyName::NextBeginTime,
                             new NmToolkit::CmUTCTimeProperty(begin + Spacing));
        if (m_index > 0)
            set->SetProperty(NmToolkit::NmPropertyName::PrevBeginTime,
                             new NmToolkit::CmUTCTimeProperty(begin - Spacing));
        data = new NmToolkit::CmMediaData_NEW(m_packet, m_packet->GetPayload(), m_packet->GetPayloadSize(), properties,
                                              NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(begin));
        return get_data_status_ok;
    }

private:
    move_status_t Place(int64_t index)
    {
        if (index < 0 || index >= Items)
            return move_status_no_data;
        m_index = index;
        return move_status_ok;
    }

    NmToolkit::CmMediaData_NEW::byte_data_ptr_t m_packet;
    int64_t m_index = 0;
};

// The walk from the first item to the last; aborts the run when it stops early.
void Walk(benchmark::State& state, ImPlaybackSourceToolkit& walked)
{
    for (auto _ : state)
    {
        int64_t read = 0;
        ImPlaybackSourceToolkit::move_status_t status = walked.MoveFirst();
        while (status == ImPlaybackSourceToolkit::move_status_ok)
        {
            ImData* data = nullptr;
            if (walked.GetData(data) == ImPlaybackSourceToolkit::get_data_status_ok)
                ++read;
            const std::unique_ptr<ImData> item(data);
            benchmark::DoNotOptimize(item.get());
            status = walked.MoveNext();
        }
        if (read != Items)
            state.SkipWithError("the walk lost items");
    }
    state.SetItemsProcessed(state.iterations() * Items);
}

void BM_SourceWalk(benchmark::State& state)
{
    CmWalkSource source;
    Walk(state, source);
}

void BM_PlaybackCacheWalk(benchmark::State& state)
{
    CmWalkSource source;
    NmToolkit::CmPlaybackCache cache(&source);
    Walk(state, cache);
}
} // namespace

BENCHMARK(BM_SourceWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackCacheWalk)->Unit(benchmark::kMillisecond);
