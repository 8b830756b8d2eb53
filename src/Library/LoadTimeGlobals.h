#pragma once

#include "Library/StartUp.h"

namespace NmStartUp
{
// How the library's start at load went.
const CmStartUp& LibraryStartUp();
} // namespace NmStartUp
