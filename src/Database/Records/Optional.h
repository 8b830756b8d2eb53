#pragma once

#include "Database/Records/PreBufferMode.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <string>
#include <utility>

namespace NmDatabase
{
// The names the errors of the configuration's optional values carry, spelled as peers and logs
// have always read them.
template <class T> struct SmOptionalName
{
    static constexpr const char* text = nullptr;
};
template <> struct SmOptionalName<bool>
{
    static constexpr const char* text = "NmDatabase::optional<bool>::value";
};
template <> struct SmOptionalName<NmTimeStamp::CmTimeSpan>
{
    static constexpr const char* text = "NmDatabase::optional<class NmTimeStamp::CmTimeSpan>::value";
};
template <> struct SmOptionalName<NmInterface::pre_buffer_mode_t>
{
    static constexpr const char* text = "NmDatabase::optional<enum NmDatabase::NmInterface::pre_buffer_mode_t>::value";
};
template <> struct SmOptionalName<std::string>
{
    static constexpr const char* text = "NmDatabase::optional<class std::basic_string<char,struct "
                                        "std::char_traits<char>,class std::allocator<char> > >::value";
};

// A configuration value that may be absent: a present flag, then the value. Reading an absent
// value throws the integrity error code 1 "Property not set".
template <class T> class optional
{
public:
    optional() = default;
    optional(T value)
        : m_present(true)
        , m_value(std::move(value))
    {
    }

    bool has_value() const { return m_present; }
    const T& value() const
    {
        if (!m_present)
            ThrowNotSet(QM_PLACE);
        return m_value;
    }
    void set(T value)
    {
        m_present = true;
        m_value = std::move(value);
    }
    void reset()
    {
        m_present = false;
        m_value = T();
    }

private:
    [[noreturn]] static void ThrowNotSet(NmError::SmSourcePlace place)
    {
        if constexpr (SmOptionalName<T>::text != nullptr)
            place.function = SmOptionalName<T>::text;
        throw NmError::CmIntegrityError(NmError::MakeLocation(place), "Property not set", 1);
    }

    bool m_present = false;
    T m_value{};
};

// Copies a present source value into the destination; true when it was present.
template <class T> bool MergePresent(const optional<T>& source, optional<T>& destination)
{
    if (!source.has_value())
        return false;
    if (&source != &destination)
        destination.set(source.value());
    return true;
}
} // namespace NmDatabase
