/*
 * Owns the objects behind the handles in one locked map. A handle is the object's own address, and
 * a lookup searches for it as a key before reading anything through it, so an address not in the
 * map sets ErrorInvalidHandle instead of being dereferenced. Register and Unregister keep the
 * count of live objects; stock objects are made on first request, enter the map uncounted and stay
 * there.
 */
#include "Platform/Gdi/GdiRegistry.h"

#include "Platform/LastError/LastError.h"

#include <mutex>
#include <unordered_map>

namespace NmPlatform::NmGdi
{
namespace
{
struct SmRegistry
{
    std::mutex m_lock;
    std::unordered_map<SmGdiObject*, std::unique_ptr<SmGdiObject>> m_objects;
    int64_t m_live = 0;
};

SmRegistry& Registry()
{
    static SmRegistry registry;
    return registry;
}

template <typename T> T* RegisterStock(std::unique_ptr<T> object)
{
    if (object == nullptr)
        return nullptr;
    object->m_stock = true;
    T* raw = object.get();
    SmRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.m_lock);
    registry.m_objects.emplace(raw, std::move(object));
    return raw;
}
} // namespace

HGDIOBJ Register(std::unique_ptr<SmGdiObject> object)
{
    if (object == nullptr)
    {
        SetLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    // The address is taken before the move below empties the pointer.
    SmGdiObject* raw = object.get();
    SmRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.m_lock);
    registry.m_objects.emplace(raw, std::move(object));
    ++registry.m_live;
    return raw;
}

SmGdiObject* Find(HGDIOBJ handle)
{
    SmRegistry& registry = Registry();
    {
        // The lock covers only the search. The caller uses the object after it is released, so no
        // other thread may delete the same handle meanwhile.
        std::lock_guard<std::mutex> lock(registry.m_lock);
        if (handle != nullptr && registry.m_objects.count(handle) != 0)
            return handle;
    }
    SetLastError(ErrorInvalidHandle);
    return nullptr;
}

namespace
{
// The kind check is what makes the cast valid, so both kinds passed must be ones that objects of
// type T carry. For a single accepted kind, pass it twice.
template <typename T> T* FindKind(HGDIOBJ handle, EmGdiKind kind, EmGdiKind other)
{
    SmGdiObject* object = Find(handle);
    if (object == nullptr)
        return nullptr;
    if (object->m_kind != kind && object->m_kind != other)
    {
        SetLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return static_cast<T*>(object);
}
} // namespace

SmContext* FindContext(HDC handle)
{
    return FindKind<SmContext>(handle, EmGdiKind::InformationContext, EmGdiKind::MemoryContext);
}

SmContext* FindMemoryContext(HDC handle)
{
    return FindKind<SmContext>(handle, EmGdiKind::MemoryContext, EmGdiKind::MemoryContext);
}

SmBitmap* FindBitmap(HBITMAP handle)
{
    return FindKind<SmBitmap>(handle, EmGdiKind::Bitmap, EmGdiKind::Bitmap);
}

bool Unregister(HGDIOBJ handle)
{
    // Declared before the lock, so it is destroyed after the lock is released: the object's
    // destructor, which for a font closes its FreeType face, runs without blocking other lookups.
    // Selections are not looked at here; a caller that must refuse a selected object checks first.
    std::unique_ptr<SmGdiObject> object;
    SmRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.m_lock);
    const auto found = registry.m_objects.find(handle);
    if (found == registry.m_objects.end())
    {
        SetLastError(ErrorInvalidHandle);
        return false;
    }
    // Deleting a stock object reports success but leaves the object and the count as they are.
    if (found->second->m_stock)
        return true;
    object = std::move(found->second);
    registry.m_objects.erase(found);
    --registry.m_live;
    return true;
}

int64_t LiveObjects()
{
    SmRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.m_lock);
    return registry.m_live;
}

SmBitmap* StockBitmap()
{
    static SmBitmap* const bitmap = []
    {
        auto stock = std::make_unique<SmBitmap>();
        stock->m_width = 1;
        stock->m_height = 1;
        stock->m_bitsPerPixel = 32;
        stock->m_rowStride = 4;
        stock->m_memory.assign(4, 0);
        return RegisterStock(std::move(stock));
    }();
    return bitmap;
}

SmBrush* StockBrush()
{
    static SmBrush* const brush = RegisterStock(std::make_unique<SmBrush>(MakeColorRef(255, 255, 255)));
    return brush;
}

SmPalette* StockPalette()
{
    static SmPalette* const palette = RegisterStock(std::make_unique<SmPalette>());
    return palette;
}

SmFont* StockFont()
{
    static SmFont* const font = []() -> SmFont*
    {
        // A failure is kept as well: the static then holds null, and later calls return it without
        // trying again.
        std::unique_ptr<CmGdiFont> face = CmGdiFont::Create("DejaVu Sans", 16);
        return face == nullptr ? nullptr : RegisterStock(std::make_unique<SmFont>(std::move(face)));
    }();
    return font;
}
} // namespace NmPlatform::NmGdi
