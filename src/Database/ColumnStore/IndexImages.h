#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace NmDatabase
{
// Whole images of a column's small index files, kept while a bank load checks and opens the
// column, and from a column's first open to its last close, so that the end-marker checks, the
// load and the read cursors that follow read each file from the disk once. Off until Start; any
// change of a file of the column stops it, and Stop drops every image. At most Limit files, each
// no larger than a small index unless its reader asks for more. Thread-safe.
class CmIndexImages
{
public:
    enum class EmIndex : uint32_t
    {
        Primary,
        Compound,
        Secondary,
    };
    static constexpr size_t Limit = 16;
    // A file's bytes, shared by the set and the reads that parse them; null for none.
    using image_t = std::shared_ptr<const std::string>;

    void Start();
    // As Start, but what an earlier start kept stays when the images are still on.
    void Continue();
    void Stop();
    // The file's image in `image` when one is kept; the answer is the ticket for Keep, 0 while off.
    uint64_t Find(EmIndex index, uint32_t number, image_t& image);
    // Keeps what a read found under the ticket of its Find, unless the images stopped since or
    // the image is larger than `largest`.
    void Keep(uint64_t ticket, EmIndex index, uint32_t number, const image_t& image, uint64_t largest);

private:
    std::mutex m_lock;
    // Each Start and Stop begins a new generation; 0 stands for off.
    uint64_t m_generation = 0;
    uint64_t m_lastGeneration = 0;
    std::map<std::pair<EmIndex, uint32_t>, image_t> m_images;
};
} // namespace NmDatabase
