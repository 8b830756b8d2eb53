#include "Toolkits/Framework/Core/PropertySet.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace NmToolkit
{
namespace
{
// Eight bytes from `at` as a number whose order is that of the bytes.
uint64_t OrderedWord(const char* at)
{
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}
} // namespace

bool CmPropertySet::SmNameOrder::operator()(const std::string& a, const std::string& b) const
{
    // Unsigned bytes first, then the shorter name first, as std::string compares.
    const size_t common = std::min(a.size(), b.size());
    if (common >= sizeof(uint64_t))
    {
        size_t at = 0;
        for (; at + sizeof(uint64_t) <= common; at += sizeof(uint64_t))
        {
            const uint64_t x = OrderedWord(a.data() + at);
            const uint64_t y = OrderedWord(b.data() + at);
            if (x != y)
                return x < y;
        }
        // The last word overlaps bytes found equal, so its first difference is a new one.
        const size_t last = common - sizeof(uint64_t);
        if (at != common)
        {
            const uint64_t x = OrderedWord(a.data() + last);
            const uint64_t y = OrderedWord(b.data() + last);
            if (x != y)
                return x < y;
        }
    }
    else
    {
        for (size_t at = 0; at < common; ++at)
        {
            const auto x = static_cast<unsigned char>(a[at]);
            const auto y = static_cast<unsigned char>(b[at]);
            if (x != y)
                return x < y;
        }
    }
    return a.size() < b.size();
}

CmPropertySet::CmPropertySet(const CmPropertySet& other)
    : ImPropertySet(other)
{
    for (const auto& [name, property] : other.m_properties)
        m_properties.emplace_hint(m_properties.end(), name, std::unique_ptr<ImProperty>(property->Clone()));
}

CmPropertySet& CmPropertySet::operator=(const CmPropertySet& other)
{
    if (this != &other)
    {
        CmPropertySet copy(other);
        m_properties.swap(copy.m_properties);
    }
    return *this;
}

bool CmPropertySet::HasProperty(const std::string& name) const
{
    return m_properties.contains(name);
}

ImProperty* CmPropertySet::GetProperty(const std::string& name) const
{
    const auto found = m_properties.find(name);
    return found != m_properties.end() ? found->second.get() : nullptr;
}

ImPropertySet* CmPropertySet::Clone() const
{
    return new CmPropertySet(*this);
}

void CmPropertySet::SetProperty(const std::string& name, ImProperty* property)
{
    if (property == nullptr)
        throw CmInvalidArgumentError<2>("property");
    // Storing the entry that is already there must not delete it.
    if (GetProperty(name) == property)
        return;
    // Owned from here on, so that nothing leaks when the map cannot grow.
    std::unique_ptr<ImProperty> owned(property);
    m_properties.insert_or_assign(name, std::move(owned));
}
} // namespace NmToolkit
