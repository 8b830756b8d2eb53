/*
 * Writes the register's adapters and their outputs as one text to the debug output.
 * PopulateDX11Adapters calls it as its last step, so the text shows the list as it stands after an
 * enumeration, and a throw during the enumeration leaves it unprinted. An empty list gives just
 * the heading and the closing line.
 */
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <sstream>

namespace NmHardwareInformation
{
void CmDX11Information::PrintDX11Adapters()
{
    // The caller already holds this lock; taking it again keeps the list steady for a call from
    // elsewhere in the class too.
    NmThread::CmCriticalSectionScope scope(InformationLock(), true);
    std::ostringstream text;
    text << "----- Dx11 DEVICE INFORMATION -----\r\n";
    for (const std::shared_ptr<SmDX11DeviceInfo>& entry : m_adapters)
    {
        const DXGI_ADAPTER_DESC1& d = entry->m_description;
        // Ids and flags are printed in decimal, so vendor 0x10DE appears as 4318. The shift by 20
        // gives whole megabytes, rounded down: 4294967296 bytes print as 4096 MB, and anything
        // under 1048576 bytes as 0 MB.
        text << "+------------- Adapter ----------------------\r\n"
             << " Index: " << entry->m_dx11Index << "\r\n"
             << " Adapter: " << static_cast<const void*>(entry->m_adapter.Get()) << "\r\n"
             << "++------------ Adapter Description -----------\r\n"
             << "++ DeviceId: " << d.DeviceId << "\r\n"
             << "++ VendorId: " << d.VendorId << "\r\n"
             << "++ SubSysId: " << d.SubSysId << "\r\n"
             << "++ AdapterLuid.HighPart: " << d.AdapterLuid.HighPart << "\r\n"
             << "++ AdapterLuid.LowPart: " << d.AdapterLuid.LowPart << "\r\n"
             << "++ Description: " << FieldText(d.Description) << "\r\n"
             << "++ Flags: " << d.Flags << "\r\n"
             << "++ Revision: " << d.Revision << "\r\n"
             << "++ DedicatedVideoMemory: " << (d.DedicatedVideoMemory >> 20) << " MB\r\n"
             << "++ DedicatedSystemMemory: " << (d.DedicatedSystemMemory >> 20) << " MB\r\n"
             << "++ SharedSystemMemory: " << (d.SharedSystemMemory >> 20) << " MB\r\n";
        // An adapter without outputs adds no block here, not even a heading.
        for (const DXGI_OUTPUT_DESC& output : entry->m_outputs)
            text << "+++------------ Adapter Output Description -----------\r\n"
                 << "+++ DeviceName: " << FieldText(output.DeviceName) << "\r\n"
                 << "+++ AttachedToDesktop: " << output.AttachedToDesktop << "\r\n"
                 << "+++ top: " << output.DesktopCoordinates.top << "\r\n"
                 << "+++ left: " << output.DesktopCoordinates.left << "\r\n"
                 << "+++ bottom: " << output.DesktopCoordinates.bottom << "\r\n"
                 << "+++ right: " << output.DesktopCoordinates.right << "\r\n"
                 << "+++ Rotation: " << output.Rotation << "\r\n"
                 << "+++ Monitor(handle): " << static_cast<const void*>(output.Monitor) << "\r\n";
    }
    text << "-----------------------------\r\n";
    // Handed over in a single call once the text is complete.
    NmPlatform::OutputDebugStringA(text.str().c_str());
}
} // namespace NmHardwareInformation
