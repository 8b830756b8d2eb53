#pragma once

#include "Database/Protocol/Response.h"

#include "Primitives/TimeStamp/TimeSlice.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace NmDatabase
{
// Type 3: the failure of an operation, a code the handler fixes per request and the error's
// description.
class CmResponseFailure : public CmIncrementalResponse
{
public:
    // What every receiver accepts; a longer description is cut to it, since its net16 length
    // could not say more than 65535 and the rest would be read as the next response.
    static constexpr uint64_t MaximumDescription = 16384;

    CmResponseFailure(uint16_t code = 0, const std::string& description = {});
    uint16_t GetCode() const;
    const std::string& GetDescription() const { return m_description; }

protected:
    uint8_t* FixedPart() override { return m_fixed.data(); }
    size_t FixedSize() const override { return m_fixed.size(); }
    std::vector<std::string*> VariableParts() override { return {&m_description}; }
    std::vector<uint64_t> VariableSizes() const override;
    void CheckLimits() const override;

private:
    std::array<uint8_t, 8> m_fixed{};
    std::string m_description;
};

// Type 6: strings, each followed by a line feed, as one text.
class CmResponseStringList : public CmIncrementalResponse
{
public:
    static constexpr uint64_t MaximumText = 1073741824;

    CmResponseStringList();
    explicit CmResponseStringList(const std::vector<std::string>& strings);
    explicit CmResponseStringList(const std::list<std::string>& strings);
    template <class Iterator>
    CmResponseStringList(Iterator begin, Iterator end)
        : CmResponseStringList()
    {
        for (; begin != end; ++begin)
            Append(*begin);
    }
    const std::string& GetText() const { return m_text; }
    // The strings again, cut at the line feeds.
    std::vector<std::string> GetStrings() const;

protected:
    uint8_t* FixedPart() override { return m_fixed.data(); }
    size_t FixedSize() const override { return m_fixed.size(); }
    std::vector<std::string*> VariableParts() override { return {&m_text}; }
    std::vector<uint64_t> VariableSizes() const override;
    void CheckLimits() const override;

private:
    void Append(const std::string& text);

    std::array<uint8_t, 8> m_fixed{};
    std::string m_text;
};

// Types 19 and 20: time slices (16 bytes each on the wire) with the flag of the operation; the
// extended list carries two lists.
class CmResponseTimeSliceList : public CmIncrementalResponse
{
public:
    // A receiver's bound on the slice bytes.
    static constexpr uint64_t MaximumBytes = 67108864;

    CmResponseTimeSliceList();
    CmResponseTimeSliceList(const std::vector<NmTimeStamp::CmTimeSlice>& slices, bool found);
    bool GetFlag() const { return m_fixed[4] != 0; }
    // A received stamp out of range: NmTimeStamp::CmTimeError.
    std::vector<NmTimeStamp::CmTimeSlice> GetSlices() const;

protected:
    uint8_t* FixedPart() override { return m_fixed.data(); }
    size_t FixedSize() const override { return m_fixed.size(); }
    std::vector<std::string*> VariableParts() override { return {&m_slices}; }
    std::vector<uint64_t> VariableSizes() const override;
    void CheckLimits() const override;

private:
    std::array<uint8_t, 8> m_fixed{};
    std::string m_slices;
};

class CmResponseTimeSliceListExt : public CmIncrementalResponse
{
public:
    CmResponseTimeSliceListExt();
    CmResponseTimeSliceListExt(const std::vector<NmTimeStamp::CmTimeSlice>& first,
                               const std::vector<NmTimeStamp::CmTimeSlice>& second, bool found);
    bool GetFlag() const { return m_fixed[8] != 0; }
    std::vector<NmTimeStamp::CmTimeSlice> GetFirstSlices() const;
    std::vector<NmTimeStamp::CmTimeSlice> GetSecondSlices() const;

protected:
    uint8_t* FixedPart() override { return m_fixed.data(); }
    size_t FixedSize() const override { return m_fixed.size(); }
    std::vector<std::string*> VariableParts() override { return {&m_first, &m_second}; }
    std::vector<uint64_t> VariableSizes() const override;
    void CheckLimits() const override;

private:
    std::array<uint8_t, 12> m_fixed{};
    std::string m_first;
    std::string m_second;
};
} // namespace NmDatabase
