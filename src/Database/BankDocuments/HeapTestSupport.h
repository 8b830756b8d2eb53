#pragma once

#include <cstddef>

// This test executable replaces operator new and delete to count the bytes in use, so a test can
// bound what a read holds at its worst. The aligned forms are left to the library.
namespace NmDatabase::NmBankDocumentsTest
{
size_t HeapInUse();
// The most in use since the last ResetHeapPeak.
size_t HeapPeak();
void ResetHeapPeak();
} // namespace NmDatabase::NmBankDocumentsTest
