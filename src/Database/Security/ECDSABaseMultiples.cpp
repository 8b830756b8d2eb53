#include "Database/Security/ECDSABaseMultiples.h"

#include <cryptopp/eccrypto.h>
#include <cryptopp/oids.h>

#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
constexpr unsigned int WindowBits = 6;
constexpr CryptoPP::lword WindowSize = CryptoPP::lword{1} << WindowBits;
constexpr CryptoPP::lword HalfWindow = WindowSize / 2;
} // namespace

const ECDSABaseMultiples& ECDSABaseMultiples::Secp256r1()
{
    static const ECDSABaseMultiples multiples;
    return multiples;
}

ECDSABaseMultiples::ECDSABaseMultiples()
{
    const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> parameters(CryptoPP::ASN1::secp256r1());
    const auto& precomputation =
        static_cast<const CryptoPP::EcPrecomputation<CryptoPP::ECP>&>(parameters.GetGroupPrecomputation());
    m_curve = static_cast<const CryptoPP::ECP&>(precomputation.GetGroup());
    // The signer hides the nonce's length by adding the order once or twice, so exponents reach
    // one bit beyond it. With fewer bits than a window in the top window, the top digit never
    // carries out.
    m_maximumBits = parameters.GetSubgroupOrder().BitCount() + 1;
    m_windows = m_maximumBits / WindowBits + 1;
    m_points.reserve(m_windows * HalfWindow);
    CryptoPP::ECPPoint base = precomputation.ConvertIn(parameters.GetSubgroupGenerator());
    for (size_t window = 0; window < m_windows; ++window)
    {
        CryptoPP::ECPPoint multiple = base;
        m_points.push_back(multiple);
        for (CryptoPP::lword digit = 2; digit <= HalfWindow; ++digit)
        {
            multiple = m_curve.Add(multiple, base);
            m_points.push_back(multiple);
        }
        base = m_curve.Double(multiple);
    }
}

CryptoPP::Integer ECDSABaseMultiples::MultiplyX(const CryptoPP::Integer& exponent) const
{
    if (exponent.IsNegative() || exponent.BitCount() > m_maximumBits)
        throw std::logic_error("exponent out of the range of the generator's multiples");
    // The curve's results live in the curve object: one copy per call keeps callers apart.
    const CryptoPP::ECP curve(m_curve);
    CryptoPP::ECPPoint sum;
    CryptoPP::lword carry = 0;
    for (size_t window = 0; window < m_windows; ++window)
    {
        // A digit above half the window is taken as negative and carries one into the next window;
        // a full window is a zero digit that carries.
        CryptoPP::lword digit = exponent.GetBits(window * WindowBits, WindowBits) + carry;
        const bool negative = digit > HalfWindow;
        if (negative)
            digit = WindowSize - digit;
        carry = negative ? 1 : 0;
        if (digit == 0)
            continue;
        const CryptoPP::ECPPoint& point = m_points[window * HalfWindow + digit - 1];
        // Inverse and Add both answer in the curve's one result slot: the negated point is copied first.
        const CryptoPP::ECPPoint term = negative ? curve.Inverse(point) : point;
        sum = curve.Add(sum, term);
    }
    return sum.identity ? CryptoPP::Integer::Zero() : curve.GetField().ConvertOut(sum.x);
}
} // namespace NmDatabase::Signatures
