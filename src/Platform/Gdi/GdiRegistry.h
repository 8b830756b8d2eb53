#pragma once

#include "Platform/Gdi/GdiObject.h"

#include <memory>

// The live handles of the drawing stand-in: a handle is valid while the registry holds its
// object, so a stale or foreign handle fails with ErrorInvalidHandle instead of being followed.
namespace NmPlatform::NmGdi
{
// Takes the object; null (last error ErrorNotEnoughMemory) when it is null.
HGDIOBJ Register(std::unique_ptr<SmGdiObject> object);
// The object when the handle is live and of that kind, else null with ErrorInvalidHandle.
SmGdiObject* Find(HGDIOBJ handle);
SmContext* FindContext(HDC handle);
SmContext* FindMemoryContext(HDC handle);
SmBitmap* FindBitmap(HBITMAP handle);
// Deletes a registered object that is not a stock one.
bool Unregister(HGDIOBJ handle);
int64_t LiveObjects();

// Shared by every memory context and never deleted.
SmBitmap* StockBitmap();
SmBrush* StockBrush();
SmPalette* StockPalette();
// DejaVu Sans of cell height 16; null when no font can be opened.
SmFont* StockFont();
} // namespace NmPlatform::NmGdi
