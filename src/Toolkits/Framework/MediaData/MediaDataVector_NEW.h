#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <new>
#include <span>
#include <vector>

namespace NmToolkit
{
// Several media items handed out as one, in packet order. Its data block is one video block
// joined from the elements on first demand (built once, under the lock); vectors of other media
// and empty vectors have none.
class CmMediaDataVector_NEW final : public virtual ImMediaDataVector
{
public:
    using property_set_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImPropertySet>;
    using element_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImMediaData>;
    using byte_data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericByteData>;

    // The empty vector.
    explicit CmMediaDataVector_NEW(const property_set_ptr_t& properties);
    // `noCombine` is true unless the elements are video packets. A maker hands its list over.
    CmMediaDataVector_NEW(property_set_ptr_t properties, std::vector<element_ptr_t> elements,
                          const byte_data_ptr_t& combinedBlock, bool noCombine, const NmTimeStamp::CmTimeStamp& begin,
                          const NmTimeStamp::CmTimeStamp& end);
    // The vector of one element, held without a list.
    CmMediaDataVector_NEW(property_set_ptr_t properties, element_ptr_t element, bool noCombine,
                          const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end);
    // As above, built in room of an allocation (element_ptr_t::RoomBeside) that `room` is its
    // share of: the vector and its packet then cost one allocation.
    CmMediaDataVector_NEW(element_ptr_t::room_share_t room, property_set_ptr_t properties, element_ptr_t element,
                          bool noCombine, const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end);
    CmMediaDataVector_NEW(const CmMediaDataVector_NEW&) = delete;
    CmMediaDataVector_NEW& operator=(const CmMediaDataVector_NEW&) = delete;
    ~CmMediaDataVector_NEW() override;
    // Every delete comes here: a vector built in room gives its share back once it has ended,
    // any other is freed as usual.
    void operator delete(CmMediaDataVector_NEW* vector, std::destroying_delete_t);

    int64_t GetBeginTimeStamp() const override;
    int64_t GetEndTimeStamp() const override;
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImData* Clone() const override;
    uint64_t GetMediaBodySize() const override;
    const uint8_t* GetMediaBodyPointer() const override;
    std::vector<ImMediaData*> GetMediaData() const override;

private:
    // With the lock held.
    void BuildCombinedBlock() const;
    std::span<const element_ptr_t> Elements() const
    {
        return m_single ? std::span<const element_ptr_t>(&m_single, 1) : std::span<const element_ptr_t>(m_elements);
    }

    // Held only by a vector built in room; its delete gives it back.
    element_ptr_t::room_share_t m_room;
    property_set_ptr_t m_properties;
    // A vector of one element holds it here and leaves the list empty.
    element_ptr_t m_single;
    std::vector<element_ptr_t> m_elements;
    mutable NmThread::CmCriticalSection m_lock;
    mutable byte_data_ptr_t m_combinedBlock;
    mutable bool m_noCombine;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
};
} // namespace NmToolkit
