#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

// The text form of parsed units: one line per title, field or list entry, each ended by a line
// feed. A field line is the label (which ends in a space) and the value; a list entry line is the
// label, the entry's index, a space and the value. Reading takes the text as whitespace-separated
// words: titles, labels and indexes are skipped unread, values are extracted by type. A read that
// goes wrong leaves the stream in its fail state and reads nothing more.
namespace NmMediaProcessing::NmUnitText
{
// Flags as 0 or 1, bytes as numbers.
template <class T> auto Printable(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<unsigned>(value ? 1 : 0);
    else if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<unsigned>(value);
    else
        return value;
}

inline void WriteTitle(std::ostream& out, const char* title)
{
    out << title << '\n';
}

template <class T> void WriteField(std::ostream& out, const char* label, T value)
{
    out << label << Printable(value) << '\n';
}

template <class T> void WriteEntry(std::ostream& out, const char* label, uint64_t index, T value)
{
    out << label << index << ' ' << Printable(value) << '\n';
}

// Every entry the list holds.
template <class List> void WriteList(std::ostream& out, const char* label, const List& list)
{
    uint64_t index = 0;
    for (const auto& value : list)
        WriteEntry(out, label, index++, static_cast<typename List::value_type>(value));
}

inline void SkipWord(std::istream& in)
{
    std::string word;
    in >> word;
}

inline void Fail(std::istream& in)
{
    in.setstate(std::ios::failbit);
}

template <class T> void ReadValue(std::istream& in, T& value)
{
    if constexpr (std::is_same_v<T, uint8_t>)
    {
        unsigned number = 0;
        in >> number;
        if (number > 0xFF)
            Fail(in);
        else if (in)
            value = static_cast<uint8_t>(number);
    }
    else
    {
        T read{};
        if (in >> read)
            value = read;
    }
}

// A field line; the value is kept only when it was read.
template <class T> void ReadField(std::istream& in, T& value)
{
    SkipWord(in);
    ReadValue(in, value);
}

template <class T> void ReadEntry(std::istream& in, T& value)
{
    SkipWord(in);
    SkipWord(in);
    ReadValue(in, value);
}

// The most entries of at least `bitsEach` bits that the largest unit the parser reads can hold: a
// count beyond that cannot come from a parsed unit.
uint64_t MostInUnit(uint64_t bitsEach);

// Reads `count` entries into `list`, which it replaces. A count above `maximum` sets the fail
// state without reading. The list grows with the entries actually read, so that a count the text
// does not live up to costs no more memory than the text itself.
template <class T> void ReadList(std::istream& in, std::vector<T>& list, uint64_t count, uint64_t maximum)
{
    list.clear();
    if (count > maximum)
    {
        Fail(in);
        return;
    }
    constexpr uint64_t FirstReserve = 64;
    list.reserve(static_cast<size_t>(count < FirstReserve ? count : FirstReserve));
    for (uint64_t i = 0; i < count && in; ++i)
    {
        T value{};
        ReadEntry(in, value);
        if (in)
            list.push_back(value);
    }
}

// Whether the next word starts with `first` (the stream is left at that word). False at the end
// of the text.
bool NextWordStartsWith(std::istream& in, char first);
} // namespace NmMediaProcessing::NmUnitText
