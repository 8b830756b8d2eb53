#pragma once

namespace NmToolkit
{
class ImToolkit;

// The two functions every toolkit library exports, CreateInstance and DeleteInstance.
using create_instance_t = ImToolkit* (*)(const char* configuration);
using delete_instance_t = void (*)(ImToolkit* toolkit);

struct SmEntryPoints
{
    create_instance_t createInstance = nullptr;
    delete_instance_t deleteInstance = nullptr;
};
} // namespace NmToolkit
