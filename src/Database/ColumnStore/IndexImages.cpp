/*
 * Guards a set of file images with a generation number that doubles as the ticket. Find hands out
 * the current generation, the caller reads the file without the lock, and Keep stores the result
 * only if the generation is still the same.
 */
#include "Database/ColumnStore/IndexImages.h"

#include "Database/ColumnStore/IndexFile.h"

namespace NmDatabase
{
void CmIndexImages::Start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_images.clear();
    // Numbers are not reused after a Stop, so a ticket from an earlier run cannot match.
    m_generation = ++m_lastGeneration;
}

void CmIndexImages::Continue()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_generation == 0)
        m_generation = ++m_lastGeneration;
}

void CmIndexImages::Stop()
{
    // Declared before the guard and so destroyed after it: the images are released once the lock
    // is free.
    std::map<std::pair<EmIndex, uint32_t>, image_t> dropped;
    std::lock_guard<std::mutex> guard(m_lock);
    m_generation = 0;
    dropped.swap(m_images);
}

uint64_t CmIndexImages::Find(EmIndex index, uint32_t number, image_t& image)
{
    std::lock_guard<std::mutex> guard(m_lock);
    image.reset();
    if (m_generation == 0)
        return 0;
    const auto found = m_images.find({index, number});
    if (found != m_images.end())
        image = found->second;
    return m_generation;
}

void CmIndexImages::Keep(uint64_t ticket, EmIndex index, uint32_t number, const image_t& image, uint64_t largest)
{
    if (ticket == 0 || !image || image->size() > largest)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // A change between the read and now stopped the images: what the read found may be gone.
    if (ticket != m_generation || m_images.size() >= Limit)
        return;
    m_images.try_emplace(std::make_pair(index, number), image);
}
} // namespace NmDatabase
