#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstring>
#include <sstream>

namespace NmHardwareInformation
{
namespace
{
template <size_t N> std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
} // namespace

void CmDX9Information::PrintDX9Adapters()
{
    NmThread::CmCriticalSectionScope scope(InformationLock(), true);
    std::ostringstream text;
    text << "----- Dx9 DEVICE INFORMATION -----\r\n";
    for (const std::shared_ptr<SmDX9DeviceInfo>& entry : m_adapters)
    {
        const D3DADAPTER_IDENTIFIER9& id = entry->m_identifier;
        uint64_t data4 = 0;
        for (int i = 7; i >= 0; --i)
            data4 = data4 << 8 | id.DeviceIdentifier.Data4[i];
        const DWORD low = id.DriverVersion.LowPart;
        const LONG high = id.DriverVersion.HighPart;
        const int64_t quad = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
        text << "+------------- Adapter ----------------------\r\n"
             << " Index: " << entry->m_adapterIndex << "\r\n"
             << " D3D9Ex object: " << static_cast<const void*>(entry->m_direct3D.Get()) << "\r\n"
             << " Dummy window HWND: " << static_cast<const void*>(entry->m_window) << "\r\n"
             << "++------------ Adapter Description -----------\r\n"
             << "++ Name: " << Text(id.DeviceName) << "\r\n"
             << "++ Description: " << Text(id.Description) << "\r\n"
             << "++ DeviceId: " << id.DeviceId << "\r\n"
             << "++ VendorId: " << id.VendorId << "\r\n"
             << "++ SubSysId: " << id.SubSysId << "\r\n"
             << "++ DeviceIdentifier data1: " << id.DeviceIdentifier.Data1 << "\r\n"
             << "++ DeviceIdentifier data2: " << id.DeviceIdentifier.Data2 << "\r\n"
             << "++ DeviceIdentifier data3: " << id.DeviceIdentifier.Data3 << "\r\n"
             << "++ DeviceIdentifier data4: " << data4 << "\r\n"
             << "++ Driver: " << Text(id.Driver) << "\r\n"
             << "++ DriverVersion low: " << low << "\r\n"
             << "++ DriverVersion hugh: " << high << "\r\n"
             << "++ DriverVersion quad: " << quad << "\r\n"
             << "++ DriverVersion u.low: " << low << "\r\n"
             << "++ DriverVersion u.high: " << high << "\r\n"
             << "++ Revision: " << id.Revision << "\r\n"
             << "++ WHQLLevel: " << id.WHQLLevel << "\r\n";
    }
    text << "-----------------------------\r\n";
    NmPlatform::OutputDebugStringA(text.str().c_str());
}
} // namespace NmHardwareInformation
