#pragma once

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// One analysis of media packets, packet after packet, without decoding: the traits say what is
// analysed and what the analysis remembers between packets. A traits class provides
//     using state_t = ...;   // default-constructible, what the analysis keeps
//     using result_t = ...;  // what one analysis reports
//     static bool Analyze(state_t&, const NmGenericByteData::CmGenericByteData&, result_t&);
// The state is made at the first analysis and kept until Reset, so an analyzer that never sees
// a packet costs nothing. An analyzer belongs to one user at a time.
template <class Traits> class CmStreamAnalyzer
{
public:
    using state_t = typename Traits::state_t;
    using result_t = typename Traits::result_t;

    // The traits' answer for the packet: false for a packet they do not recognise. An empty
    // packet throws the integrity error "Null input parameters given" (code 3).
    bool Analyze(const NmGenericByteData::CmGenericByteData& packet, result_t& result)
    {
        if (packet.IsEmpty())
            throw NmError::CmIntegrityError(QM_LOCATION, "Null input parameters given", 3);
        if (!m_state)
            m_state = std::make_unique<state_t>();
        return Traits::Analyze(*m_state, packet, result);
    }

    // The bytes read as a packet in place. No bytes, and bytes that hold no consistent packet,
    // throw as an empty packet does.
    bool Analyze(const void* data, uint64_t size, result_t& result)
    {
        if (data == nullptr || size == 0)
            throw NmError::CmIntegrityError(QM_LOCATION, "Null input parameters given", 3);
        const NmGenericByteData::CmGenericByteData packet(data, size);
        return Analyze(packet, result);
    }

    // Bare coded data of `codec`, for traits that analyse it (static AnalyzeRawData over the
    // state, codec, bytes and result); no bytes throw as an empty packet does.
    bool AnalyzeRawData(uint32_t codec, const uint8_t* data, uint64_t size, result_t& result)
    {
        if (data == nullptr || size == 0)
            throw NmError::CmIntegrityError(QM_LOCATION, "Null input parameters given", 3);
        if (!m_state)
            m_state = std::make_unique<state_t>();
        return Traits::AnalyzeRawData(*m_state, codec, data, size, result);
    }

    // Forgets what earlier packets left in the state.
    void Reset() { m_state.reset(); }

private:
    std::unique_ptr<state_t> m_state;
};
} // namespace NmMediaProcessing
