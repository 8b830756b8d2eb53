#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
// A privacy mask: the image divided into rows x columns equal cells, each holding a selector
// byte. Selector 0 leaves a cell unmasked; any other selector names a masking method registered
// in the same definition. A method fills its cells with one colour or blurs them, and a
// removable method's cells are left unmasked by consumers whose removable masks are lifted.
//
// A plain value: built by one thread, then only read and copied. Copies share the method
// objects, which never change. Misuse throws std::invalid_argument and leaves the definition as
// it was.
class CmPrivacyMaskGridDefinition
{
public:
    enum method_kind_t : uint32_t
    {
        method_solid = 0,
        method_blurry = 1
    };

    class Method
    {
    public:
        virtual ~Method() = default;

        method_kind_t GetKind() const { return m_kind; }
        uint8_t GetSelector() const { return m_selector; }
        bool IsRemovable() const { return m_removable; }

    protected:
        Method(method_kind_t kind, uint8_t selector, bool removable)
            : m_kind(kind)
            , m_selector(selector)
            , m_removable(removable)
        {
        }

    private:
        method_kind_t m_kind;
        uint8_t m_selector;
        bool m_removable;
    };

    // Fills the cells with one colour.
    class Solid : public Method
    {
    public:
        Solid(uint8_t selector, bool removable, uint8_t red, uint8_t green, uint8_t blue)
            : Method(method_solid, selector, removable)
            , m_red(red)
            , m_green(green)
            , m_blue(blue)
        {
        }

        uint8_t GetRed() const { return m_red; }
        uint8_t GetGreen() const { return m_green; }
        uint8_t GetBlue() const { return m_blue; }

    private:
        uint8_t m_red;
        uint8_t m_green;
        uint8_t m_blue;
    };

    // Blurs the cells; the level runs from 0 to 100, and higher levels are kept as 100.
    class Blurry : public Method
    {
    public:
        static constexpr uint32_t MaximumLevel = 100;

        Blurry(uint8_t selector, bool removable, uint32_t level)
            : Method(method_blurry, selector, removable)
            , m_level(level > MaximumLevel ? MaximumLevel : level)
        {
        }

        uint32_t GetLevel() const { return m_level; }

    private:
        uint32_t m_level;
    };

    // 0 x 0 cells, no methods.
    CmPrivacyMaskGridDefinition() = default;
    // Every cell unmasked.
    CmPrivacyMaskGridDefinition(uint64_t rows, uint64_t columns);

    // Makes `target` equal to this definition; onto itself it changes nothing.
    void CopyTo(CmPrivacyMaskGridDefinition& target) const;

    // Unmasks every cell of a grid of the new size; the registered methods stay.
    void SetSize(uint64_t rows, uint64_t columns);

    // Register a method under a selector that is not 0 and names no method yet.
    void AddSolidMethod(uint8_t selector, bool removable, uint8_t red, uint8_t green, uint8_t blue);
    void AddBlurryMethod(uint8_t selector, bool removable, uint32_t level);

    // Writes a cell: 0 or the selector of a registered method.
    void SetCell(uint64_t row, uint64_t column, uint8_t selector);
    uint8_t GetCell(uint64_t row, uint64_t column) const;
    // Whether the cell's selector names a registered method.
    bool IsCellMasked(uint64_t row, uint64_t column) const;

    std::shared_ptr<const Method> GetMethod(uint8_t selector) const;
    // Column count first, then row count.
    std::pair<uint64_t, uint64_t> GetSize() const { return {m_columns, m_rows}; }
    // With removable masks lifted: whether no masked cell uses a non-removable method; else
    // whether no cell is masked.
    bool IsEmpty(bool removableMasksLifted) const;

private:
    void CheckCell(uint64_t row, uint64_t column) const;
    void CheckNewSelector(uint8_t selector) const;
    std::shared_ptr<const Method> FindMethod(uint8_t selector) const;

    // Kept by SetCell and SetSize: the non-zero cells, and those of them whose method is not
    // removable.
    uint32_t m_maskedCells = 0;
    uint32_t m_nonRemovableCells = 0;
    std::map<uint8_t, std::shared_ptr<const Method>> m_methods;
    uint64_t m_columns = 0;
    uint64_t m_rows = 0;
    // One selector per column in every row, row 0 and column 0 first.
    std::vector<std::vector<uint8_t>> m_cells;
};
} // namespace NmMediaProcessing
