/*
 * Presents a group of media items as one, with common properties and a begin and end time. The
 * size and pointer getters each take the lock and run BuildCombinedBlock first, so whichever is
 * called first pays for the join and later ones read the stored block. Elements, properties and
 * times stay as construction left them and are read without the lock, which guards the block and
 * the flag that rules out a build. Clone shares elements, properties and any finished block
 * instead of copying media bytes.
 */
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoFrameJoiner.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <utility>

namespace NmToolkit
{
CmMediaDataVector_NEW::CmMediaDataVector_NEW(const property_set_ptr_t& properties)
    : m_properties(properties)
    , m_noCombine(true)
{
}

// Leaves m_single empty, so Elements() reads the list. Clone comes through here too and may pass a
// block that is already built; with a null one the join waits for the first demand, unless
// noCombine rules it out.
CmMediaDataVector_NEW::CmMediaDataVector_NEW(property_set_ptr_t properties, std::vector<element_ptr_t> elements,
                                             const byte_data_ptr_t& combinedBlock, bool noCombine,
                                             const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end)
    : m_properties(std::move(properties))
    , m_elements(std::move(elements))
    , m_combinedBlock(combinedBlock)
    , m_noCombine(noCombine)
    , m_begin(begin)
    , m_end(end)
{
}

// With a null element m_single stays empty and Elements() falls back to the empty list, so the
// vector then behaves as one without items.
CmMediaDataVector_NEW::CmMediaDataVector_NEW(property_set_ptr_t properties, element_ptr_t element, bool noCombine,
                                             const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end)
    : m_properties(std::move(properties))
    , m_single(std::move(element))
    , m_noCombine(noCombine)
    , m_begin(begin)
    , m_end(end)
{
}

CmMediaDataVector_NEW::CmMediaDataVector_NEW(element_ptr_t::room_share_t room, property_set_ptr_t properties,
                                             element_ptr_t element, bool noCombine,
                                             const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end)
    : CmMediaDataVector_NEW(std::move(properties), std::move(element), noCombine, begin, end)
{
    // Set in the body because a delegating constructor can't have member initialisers of its own.
    m_room = std::move(room);
}

CmMediaDataVector_NEW::~CmMediaDataVector_NEW() = default;

void CmMediaDataVector_NEW::operator delete(CmMediaDataVector_NEW* vector, std::destroying_delete_t)
{
    // The share outlives the whole object, its virtual base included, and may free the room.
    element_ptr_t::room_share_t room = std::move(vector->m_room);
    const bool inRoom = static_cast<bool>(room);
    // A destroying delete receives the object still alive, so the destructor must be called by
    // hand. After this line no member may be read, which is why the share and the flag were taken
    // into locals first.
    vector->~CmMediaDataVector_NEW();
    if (!inRoom)
        ::operator delete(vector);
}

int64_t CmMediaDataVector_NEW::GetBeginTimeStamp() const
{
    return m_begin.GetMilliseconds();
}

int64_t CmMediaDataVector_NEW::GetEndTimeStamp() const
{
    return m_end.GetMilliseconds();
}

uint64_t CmMediaDataVector_NEW::GetDataSize() const
{
    // A block that has been set is not replaced later, so a size and a pointer fetched by two
    // separate calls describe the same bytes.
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    BuildCombinedBlock();
    return m_combinedBlock ? m_combinedBlock->GetSize() : 0;
}

const uint8_t* CmMediaDataVector_NEW::GetDataPointer() const
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    BuildCombinedBlock();
    return m_combinedBlock ? m_combinedBlock->GetBuffer() : nullptr;
}

ImProperty* CmMediaDataVector_NEW::GetProperty(const std::string& name) const
{
    return m_properties ? m_properties->GetProperty(name) : nullptr;
}

// The caller owns the result. The lock keeps a build on another thread from changing the block or
// the flag while they are copied. The room share is not passed on, as the clone has an allocation
// of its own.
ImData* CmMediaDataVector_NEW::Clone() const
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_single)
        return new CmMediaDataVector_NEW(m_properties, m_elements, m_combinedBlock, m_noCombine, m_begin, m_end);
    auto* clone = new CmMediaDataVector_NEW(m_properties, m_single, m_noCombine, m_begin, m_end);
    clone->m_combinedBlock = m_combinedBlock;
    return clone;
}

uint64_t CmMediaDataVector_NEW::GetMediaBodySize() const
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    BuildCombinedBlock();
    return m_combinedBlock ? m_combinedBlock->GetPayloadSize() : 0;
}

const uint8_t* CmMediaDataVector_NEW::GetMediaBodyPointer() const
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    BuildCombinedBlock();
    return m_combinedBlock ? m_combinedBlock->GetPayload() : nullptr;
}

std::vector<ImMediaData*> CmMediaDataVector_NEW::GetMediaData() const
{
    // The pointers returned are borrowed: they stay good while this vector, a clone or another
    // holder keeps the elements.
    const std::span<const element_ptr_t> elements = Elements();
    std::vector<ImMediaData*> items;
    items.reserve(elements.size());
    for (const element_ptr_t& element : elements)
        items.push_back(element.Get());
    return items;
}

void CmMediaDataVector_NEW::BuildCombinedBlock() const
{
    const std::span<const element_ptr_t> elements = Elements();
    if (m_noCombine || m_combinedBlock || elements.empty())
        return;
    std::vector<NmMediaProcessing::CmVideoFrameJoiner::buffer_t> packets;
    packets.reserve(elements.size());
    for (const element_ptr_t& element : elements)
        packets.emplace_back(element->GetDataPointer(), element->GetDataSize());
    // A block with bytes of its own, ending at the last frame, every frame kept.
    NmMediaProcessing::CmVideoFrameJoiner joiner;
    std::unique_ptr<NmGenericByteData::CmGenericByteData> block(joiner.Join(packets, m_begin));
    if (block)
    {
        // The counted pointer takes over the block before the unique_ptr lets go, so there is no
        // moment at which nobody owns it.
        m_combinedBlock = byte_data_ptr_t(block.get());
        block.release();
    }
    // A build that gave nothing is not tried again.
    m_noCombine = !m_combinedBlock;
}
} // namespace NmToolkit
