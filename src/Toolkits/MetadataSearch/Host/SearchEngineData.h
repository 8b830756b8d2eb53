#pragma once

#include "Toolkits/Framework/DataItems/SearchData.h"

namespace NmToolkit
{
// A result that a search-engine plug-in delivered: a search result with the two flags that open
// and close a tracked object's run of samples (the name is the object's id). Properties may be
// added until the item is handed on; a Clone is a plain CmSearchData without the flags.
class CmSearchEngineData : public CmSearchData
{
public:
    // Takes the bytes and the set over; either may be null.
    CmSearchEngineData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end, std::string name,
                       std::vector<uint8_t>* data, CmPropertySet* properties, bool start, bool stop);

    // Takes `property` over, replacing one of the same name.
    virtual void SetProperty(const std::string& name, ImProperty* property);
    virtual bool IsStart() const { return m_start; }
    virtual bool IsStop() const { return m_stop; }

private:
    CmSearchEngineData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end, std::string name,
                       std::vector<uint8_t>* data, std::unique_ptr<CmPropertySet> properties, bool start, bool stop);

    // The set the base owns; always present, so that SetProperty has one to add to.
    CmPropertySet* m_properties;
    bool m_start;
    bool m_stop;
};
} // namespace NmToolkit
