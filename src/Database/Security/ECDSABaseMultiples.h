#pragma once

#include <cryptopp/ecp.h>
#include <cryptopp/integer.h>

#include <vector>

namespace NmDatabase::Signatures
{
// The multiples of the secp256r1 generator a signature needs, made once per process: for each
// six-bit window of the exponent, 1..32 times the window's power of two times the generator. A
// multiple of the generator is then one sum of at most one table point per window (a signed
// digit each), where the library's general method adds several times as many points, each
// addition paying a field inversion. Immutable after construction; every call works on its own
// copy of the curve, whose arithmetic keeps scratch values, so threads may share the instance.
class ECDSABaseMultiples
{
public:
    // The one instance, made on first use.
    static const ECDSABaseMultiples& Secp256r1();

    // The x coordinate of exponent times the generator, in the curve's ordinary representation;
    // 0 for the point at infinity. Throws std::logic_error for a negative exponent or one wider
    // than the table.
    CryptoPP::Integer MultiplyX(const CryptoPP::Integer& exponent) const;

    ECDSABaseMultiples(const ECDSABaseMultiples&) = delete;
    ECDSABaseMultiples& operator=(const ECDSABaseMultiples&) = delete;

private:
    ECDSABaseMultiples();

    // In the Montgomery representation the library's own fixed-base work uses.
    CryptoPP::ECP m_curve;
    unsigned int m_maximumBits = 0;
    size_t m_windows = 0;
    std::vector<CryptoPP::ECPPoint> m_points;
};
} // namespace NmDatabase::Signatures
