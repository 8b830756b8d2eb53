#pragma once

#include "Toolkits/Framework/Core/Property.h"

#include <map>
#include <memory>
#include <string>

// The named properties a data item answers GetProperty from. Names compare byte by byte, case
// sensitive. Sets carry no lock: several threads may read a set while nobody changes it.
namespace NmToolkit
{
class ImPropertySet
{
public:
    virtual ~ImPropertySet() = default;

    virtual bool HasProperty(const std::string& name) const = 0;
    // Owned by the set; valid while the set lives and the entry is not replaced. Null when absent.
    virtual ImProperty* GetProperty(const std::string& name) const = 0;
    // A new set owned by the caller.
    virtual ImPropertySet* Clone() const = 0;
};

// The plain owning set.
class CmPropertySet : public ImPropertySet
{
public:
    CmPropertySet() = default;
    // Every property cloned.
    CmPropertySet(const CmPropertySet& other);
    CmPropertySet& operator=(const CmPropertySet& other);
    ~CmPropertySet() override = default;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // A plain CmPropertySet with every property cloned.
    ImPropertySet* Clone() const override;
    // Takes `property` over and stores it under `name`, deleting the property stored there
    // before. A null property is refused with CmInvalidArgumentError<2>.
    virtual void SetProperty(const std::string& name, ImProperty* property);

protected:
    bool HoldsNoEntries() const { return m_properties.empty(); }

private:
    // The order of std::string, reached without a library call for names as short as property
    // names are: every look-up of a data item's properties compares names several times.
    struct SmNameOrder
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    std::map<std::string, std::unique_ptr<ImProperty>, SmNameOrder> m_properties;
};
} // namespace NmToolkit
