/*
 * Walks through the source's vectors element by element. A move drops the current vector,
 * positions the source and loads the vector found there; each fetch then advances the index and
 * loads the next vector once the last element is taken. The current vector, its element list and
 * the index describe one position and must change together.
 */
#include "Toolkits/Audio/AudioDataDevectorizer.h"

#include "Primitives/Common/Location.h"
#include "Toolkits/Audio/SourceToolkitWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
constexpr size_t HistoryLength = 128;
} // namespace

CmAudioDataDevectorizer::CmAudioDataDevectorizer(std::shared_ptr<CmSourceToolkitWrapper> wrapper)
    : m_wrapper(std::move(wrapper))
{
    if (!m_wrapper)
        throw CmInvalidArgumentError<1>(QM_LOCATION, "ImPlaybackSourceToolkit pointer was null.");
}

std::shared_ptr<ImMediaDataVector> CmAudioDataDevectorizer::SafeFetchDataAndMoveNext()
{
    // The flag starts out true, so the source is not read before the first successful move.
    if (m_atEnd)
        return nullptr;
    try
    {
        ImData* data = nullptr;
        const auto status = m_wrapper->GetPlaybackDataAndMoveNext(data);
        // Takes ownership at once, so the record is freed on each early return and when its kind
        // is refused.
        std::unique_ptr<ImData> owned(data);
        if (status != ImPlaybackSourceToolkit::get_data_status_ok || !owned)
            return nullptr;
        auto* vector = dynamic_cast<ImMediaDataVector*>(owned.get());
        if (vector == nullptr)
            throw CmNotSupportedError<0>(QM_LOCATION, "Data format not supported");
        owned.release();
        return std::shared_ptr<ImMediaDataVector>(vector);
    }
    catch (const CmInvalidArgumentError<2>&)
    {
        // This one error counts as having no data; the refusal of another kind of record still
        // reaches the caller.
        return nullptr;
    }
}

void CmAudioDataDevectorizer::SetCurrentVector(std::shared_ptr<ImMediaDataVector> vector)
{
    if (m_current)
    {
        m_history.push_back(std::move(m_current));
        while (m_history.size() > HistoryLength)
            m_history.pop_front();
    }
    m_current = std::move(vector);
    m_elements = m_current ? m_current->GetMediaData() : std::vector<ImMediaData*>();
}

std::shared_ptr<ImData> CmAudioDataDevectorizer::FetchDataAndMoveNext()
{
    if (m_atEnd || !m_current || m_index < 0 || static_cast<size_t>(m_index) >= m_elements.size())
        return nullptr;
    // Shares the vector's ownership: the vector owns its elements.
    std::shared_ptr<ImData> element(m_current, m_elements[static_cast<size_t>(m_index)]);
    // The next vector is loaded as soon as the last element is taken. If there is none, the
    // element list is empty and the following call returns nothing.
    if (static_cast<size_t>(++m_index) == m_elements.size())
    {
        m_index = 0;
        SetCurrentVector(SafeFetchDataAndMoveNext());
    }
    return element;
}

int32_t CmAudioDataDevectorizer::FindElementIndex(int64_t time) const
{
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->GetBeginTimeStamp() > time)
            return static_cast<int32_t>(i) - 1;
    return -1;
}

bool CmAudioDataDevectorizer::LocateInVector(int64_t time)
{
    int32_t index = m_current ? FindElementIndex(time) : -1;
    if (index < 0)
    {
        // A time not found in the current vector gets one more try in the vector that follows,
        // which moves the source forward.
        SetCurrentVector(SafeFetchDataAndMoveNext());
        index = m_current ? FindElementIndex(time) : -1;
    }
    m_index = index;
    return index >= 0;
}

bool CmAudioDataDevectorizer::MoveTo(int64_t time)
{
    SetCurrentVector(nullptr);
    m_index = -1;
    // Must be set before the fetch below, which returns nothing while the flag is true.
    m_atEnd =
        m_wrapper->MoveTo(time, ImPlaybackSourceToolkit::search_at_or_after) != ImPlaybackSourceToolkit::move_status_ok;
    if (m_atEnd)
        return true;
    SetCurrentVector(SafeFetchDataAndMoveNext());
    if (!m_current)
        return false;
    if (!LocateInVector(time))
        m_index = 0;
    return true;
}

bool CmAudioDataDevectorizer::MoveToIfNeeded(int64_t time)
{
    return LocateInVector(time) || MoveTo(time);
}
} // namespace NmToolkit
