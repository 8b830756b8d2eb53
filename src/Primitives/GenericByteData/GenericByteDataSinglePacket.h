#pragma once

#include "Primitives/GenericByteData/GenericByteData.h"

namespace NmGenericByteData
{
// A packet of one stream type (16 <= type < 0xFE00): type and total length, then its fields.
// This plain view recognises every such type and reads no field; the stream packet classes
// derived from it read their own.
class CmGenericByteDataSinglePacket : public CmGenericByteData
{
public:
    CmGenericByteDataSinglePacket() = default;
    explicit CmGenericByteDataSinglePacket(bool releaseOnDestroy);
    CmGenericByteDataSinglePacket(const void* data, uint64_t length);
    CmGenericByteDataSinglePacket(const CmGenericByteDataSinglePacket& other) = default;
    CmGenericByteDataSinglePacket& operator=(const CmGenericByteDataSinglePacket& other) = default;
    ~CmGenericByteDataSinglePacket() override = default;

    bool IsValidType(uint32_t type) const override;

    bool IsAudioStreamPacket() const;
    bool IsMetaDataStreamPacket() const;
    bool IsVideoStreamPacket() const;

protected:
    // Every stream packet counts its packets at offset 8, wrapping at 16 bits.
    uint16_t GetSequenceNumber() const;
    bool SetSequenceNumber(uint16_t sequenceNumber);
};
} // namespace NmGenericByteData
