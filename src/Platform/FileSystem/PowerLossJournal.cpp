/*
 * Keeps an ordered in-memory journal of file changes and replays it to build the tree a power loss
 * leaves. A change is first admitted, then recorded under a file identity with its index listed as
 * unsynced; a later sync of the file or directory marks it durable. ApplyPowerLoss replays the
 * journal over a copy of the starting tree, leaving out or cutting unsynced changes, and rewrites
 * the root. One mutex guards the single journal, and two atomic flags let callers skip that lock
 * while nothing records or skips syncs.
 */
#include "Platform/FileSystem/PowerLossJournal.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/FileSystem/FileTree.h"
#include "Platform/LastError/LastError.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace NmPlatform
{
namespace NmPowerLossJournal
{
// Changed only with the journal's lock held. A caller that read true just before the recording
// ended does no harm: it then finds an empty root, which matches no path.
std::atomic<bool> g_recording{false};
std::atomic<bool> g_skippingSyncs{false};

namespace
{
enum class EmChange
{
    Create,
    Write,
    Resize,
    Move,
    Delete,
    MakeDirectory,
    RemoveDirectory,
};

struct SmChange
{
    EmChange kind;
    std::string path;  // the name changed, or the new name of a move
    std::string from;  // a move's old name
    uint64_t file = 0; // the file whose data a write or resize changes
    uint64_t offset = 0;
    uint64_t size = 0; // a resize's length
    std::string data;
    bool synced = false;

    // Tells which sync makes the change durable: that of the directory for a name, that of the
    // file for a write or resize.
    bool IsNameChange() const { return kind != EmChange::Write && kind != EmChange::Resize; }
};

// The files and directories under the root: names map to file identities, so that data
// changes follow a file through its renames.
struct SmTree
{
    std::map<std::string, uint64_t> files;
    std::set<std::string> directories;
    // Outlives the names: a delete or a replacing move drops the name only, and the bytes stay
    // here unreferenced.
    std::map<uint64_t, SmFileContent> contents;
};

struct SmJournal
{
    std::mutex lock;
    std::string root;
    SmTree start;                          // the tree when the recording began
    // Follows each change as it happens, synced or not, while `start` stays untouched for the
    // replay.
    std::map<std::string, uint64_t> names; // the live names of files
    uint64_t nextFile = 1;
    std::vector<SmChange> changes;
    // The changes not synced yet, by file and by the directory holding the name, so a sync
    // costs what it syncs.
    std::map<uint64_t, std::vector<size_t>> unsyncedData;
    // Both maps hold indices into `changes`, which stay valid because that vector only grows until
    // EndRecording clears all three.
    std::map<std::string, std::vector<size_t>> unsyncedNames;
    // Counted before the change runs, so the change refused at the crash point is included.
    uint64_t admitted = 0;
    uint64_t crashAt = 0;
    bool crashed = false;
    std::string skipSyncsRoot; // syncs under it leave the disk alone; kept past the recording
};

SmJournal& Journal()
{
    static SmJournal journal;
    return journal;
}

// Gives the key for unsyncedNames: "/r/a/b" gives "/r/a". A directory sync has to name the
// directory in the same spelling, without a trailing slash, to find its changes.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool Below(const std::string& path, const std::string& directory)
{
    // The slash test keeps "/r/ab" from counting as below "/r/a".
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

bool Within(const std::string& path, const std::string& root)
{
    // An empty root matches nothing, which is how an idle journal and an unset skip root are
    // expressed.
    return !root.empty() && (path == root || Below(path, root));
}

bool Under(const SmJournal& journal, const std::string& path)
{
    return Within(path, journal.root);
}

uint64_t FileOf(SmJournal& journal, const std::string& path)
{
    auto found = journal.names.find(path);
    if (found != journal.names.end())
        return found->second;
    // A file the journal never saw made (made past the file calls): new to it from now on.
    return journal.names[path] = journal.nextFile++;
}

// Renames every name at or below `from` in a name map.
template <class Map> void MoveNames(Map& names, const std::string& from, const std::string& to)
{
    // Moving "/r/d" to "/r/e" turns "/r/d/x" into "/r/e/x". Renamed entries are collected here and
    // put back after the loop, where assignment replaces an entry already at the new name, as a
    // rename does.
    Map moved;
    for (auto it = names.begin(); it != names.end();)
    {
        if (it->first == from || Below(it->first, from))
        {
            moved.emplace(to + it->first.substr(from.size()), it->second);
            it = names.erase(it);
        }
        else
            ++it;
    }
    for (auto& [name, value] : moved)
        names[name] = value;
}

void Record(SmChange change)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    if (!Under(journal, change.path))
        return;
    switch (change.kind)
    {
    // A fresh identity even for a name used before, so earlier writes stay with the earlier file.
    case EmChange::Create: change.file = journal.names[change.path] = journal.nextFile++; break;
    case EmChange::Write:
    case EmChange::Resize: change.file = FileOf(journal, change.path); break;
    // The identity travels with the name, so syncing the file under its new name also makes
    // durable what was written under the old one.
    case EmChange::Move: MoveNames(journal.names, change.from, change.path); break;
    case EmChange::Delete: journal.names.erase(change.path); break;
    case EmChange::MakeDirectory:
    case EmChange::RemoveDirectory: break;
    }
    // The index is taken before the push, when the vector's size is the place this change is about
    // to get.
    if (change.IsNameChange())
        journal.unsyncedNames[ParentOf(change.path)].push_back(journal.changes.size());
    else
        journal.unsyncedData[change.file].push_back(journal.changes.size());
    journal.changes.push_back(std::move(change));
}

template <class Map, class Key> void MarkSynced(SmJournal& journal, Map& unsynced, const Key& key)
{
    auto found = unsynced.find(key);
    if (found == unsynced.end())
        return;
    for (size_t index : found->second)
        journal.changes[index].synced = true;
    // Dropping the list means a repeated sync has only newer changes to mark.
    unsynced.erase(found);
}

// Replays one change on the tree. `cutSize` counts the bytes of a write that survive; the other
// kinds ignore it.
void Apply(SmTree& tree, const SmChange& change, uint64_t cutSize)
{
    switch (change.kind)
    {
    case EmChange::Create:
        tree.files[change.path] = change.file;
        tree.contents[change.file] = SmFileContent();
        break;
    case EmChange::Write:
    {
        auto content = tree.contents.find(change.file);
        // The contents are missing when the file's creation was itself left out of the replay; its
        // writes then have nowhere to go.
        if (content == tree.contents.end() || cutSize == 0)
            break;
        SmFileContent& file = content->second;
        const uint64_t end = change.offset + cutSize;
        // Fills a gap before the offset with zeros: 24 bytes at offset 1000 of an empty file make
        // 1024 stored bytes.
        if (file.bytes.size() < end)
            file.bytes.resize(end, '\0');
        std::copy_n(change.data.data(), cutSize, file.bytes.begin() + static_cast<std::ptrdiff_t>(change.offset));
        // The stored bytes may be shorter than the file. A write ending at 12 in a preallocated
        // file of 4096 must leave its size at 4096.
        file.size = std::max(file.size, end);
        break;
    }
    case EmChange::Resize:
    {
        auto content = tree.contents.find(change.file);
        if (content == tree.contents.end())
            break;
        // Shrinking has to cut the stored bytes too, or a later growth would bring the old ones
        // back instead of zeros. Growing changes the size alone.
        if (content->second.bytes.size() > change.size)
            content->second.bytes.resize(change.size);
        content->second.size = change.size;
        break;
    }
    case EmChange::Move:
        // If the moved file's creation was undone there is nothing to move, and the file at the
        // target must survive.
        if (tree.files.count(change.from) != 0)
            tree.files.erase(change.path);
        MoveNames(tree.files, change.from, change.path);
        {
            std::set<std::string> directories(tree.directories);
            // MoveNames works on maps, so the set's names pass through one with dummy values.
            std::map<std::string, int> named;
            for (const std::string& name : directories)
                named.emplace(name, 0);
            MoveNames(named, change.from, change.path);
            tree.directories.clear();
            for (const auto& [name, unused] : named)
                tree.directories.insert(name);
        }
        break;
    case EmChange::Delete: tree.files.erase(change.path); break;
    case EmChange::MakeDirectory: tree.directories.insert(change.path); break;
    case EmChange::RemoveDirectory: tree.directories.erase(change.path); break;
    }
}

// The length of a torn write: its bytes up to a random 512-byte boundary inside it (0 when none
// lies inside).
uint64_t TornSize(const SmChange& change, std::mt19937_64& random)
{
    const uint64_t end = change.offset + change.data.size();
    // First boundary at or after the offset. A write of 1500 bytes at 1000 ends at 2500 and has
    // the boundaries 1024, 1536 and 2048, so it is cut to 24, 536 or 1048 bytes.
    const uint64_t first = (change.offset + 511) / 512 * 512;
    if (first >= end)
        return 0;
    // `end - 1` leaves out a boundary at the very end, where the write would be whole.
    const uint64_t boundaries = (end - 1 - first) / 512 + 1;
    return first + random() % boundaries * 512 - change.offset;
}

void Rewrite(const std::string& root, const SmTree& tree)
{
    SmFileTree files;
    files.directories = tree.directories;
    for (const auto& [name, file] : tree.files)
    {
        const auto content = tree.contents.find(file);
        files.files[name] = content != tree.contents.end() ? content->second : SmFileContent();
    }
    files.WriteTo(root);
}
} // namespace

bool SkipsDiskSyncUnder(const std::string& path)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    return Within(path, journal.skipSyncsRoot);
}

bool IsUnderRoot(const std::string& path)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    return Under(journal, path);
}

bool Admit(const std::string& path, const std::string& other)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    // A rename counts if either of its names lies under the root.
    if (!Under(journal, path) && (other.empty() || !Under(journal, other)))
        return true;
    // After the crash nothing more happens, so nothing more is counted.
    if (!journal.crashed)
    {
        ++journal.admitted;
        // With a crash point of 2 the first change goes ahead and the second is refused. Zero
        // means no crash point.
        journal.crashed = journal.crashAt != 0 && journal.admitted >= journal.crashAt;
        if (!journal.crashed)
            return true;
    }
    SetLastErrorFromErrno(EIO);
    return false;
}

// Syncs are not counted and never trigger the crash, so those between the last admitted change and
// the crash point still run.
bool AdmitSync(const std::string& path)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    if (!journal.crashed || !Under(journal, path))
        return true;
    SetLastErrorFromErrno(EIO);
    return false;
}

void Created(const std::string& path)
{
    Record({EmChange::Create, path});
}

void Wrote(const std::string& path, uint64_t offset, const void* data, uint64_t size)
{
    SmChange change{EmChange::Write, path};
    change.offset = offset;
    // The bytes are copied, so the caller may reuse its buffer at once.
    change.data.assign(static_cast<const char*>(data), size);
    Record(std::move(change));
}

void Resized(const std::string& path, uint64_t size)
{
    SmChange change{EmChange::Resize, path};
    change.size = size;
    Record(std::move(change));
}

void Moved(const std::string& from, const std::string& to)
{
    SmChange change{EmChange::Move, to};
    change.from = from;
    Record(std::move(change));
}

void Deleted(const std::string& path)
{
    Record({EmChange::Delete, path});
}

void MadeDirectory(const std::string& path)
{
    Record({EmChange::MakeDirectory, path});
}

void RemovedDirectory(const std::string& path)
{
    Record({EmChange::RemoveDirectory, path});
}

void SyncedFile(const std::string& path)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    // Looks the file up by its present name; a path the journal does not know is passed over.
    auto found = journal.names.find(path);
    if (found != journal.names.end())
        MarkSynced(journal, journal.unsyncedData, found->second);
}

void SyncedDirectory(const std::string& path)
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    MarkSynced(journal, journal.unsyncedNames, path);
}

// Resets the recording but keeps the skip root and the identity counter. It takes the lock itself
// and the mutex is not recursive, so callers must not hold it.
void EndRecording()
{
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    g_recording.store(false, std::memory_order_release);
    journal.root.clear();
    journal.start = SmTree();
    journal.names.clear();
    journal.changes.clear();
    journal.unsyncedData.clear();
    journal.unsyncedNames.clear();
    journal.admitted = 0;
    journal.crashAt = 0;
    journal.crashed = false;
}
} // namespace NmPowerLossJournal

void CmFileFaults::RecordPowerLoss(const std::string& root)
{
    RecordPowerLoss(root, SmFileTree::Read(root));
}

void CmFileFaults::RecordPowerLoss(const std::string& root, const SmFileTree& start)
{
    using namespace NmPowerLossJournal;
    // Has to come before the lock below, and also clears any crash point, so CrashAt belongs after
    // this call.
    EndRecording();
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.root = SmFileTree::NormalRoot(root);
    journal.start.directories = start.directories;
    for (const auto& [name, content] : start.files)
    {
        const uint64_t file = journal.nextFile++;
        journal.start.files[name] = file;
        journal.start.contents[file] = content;
    }
    journal.names = journal.start.files;
    // Raised last, once the starting tree and the live names are in place.
    g_recording.store(true, std::memory_order_release);
}

void CmFileFaults::SkipDiskSyncs(const std::string& root)
{
    using namespace NmPowerLossJournal;
    SmJournal& journal = Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.skipSyncsRoot = root.empty() ? std::string() : SmFileTree::NormalRoot(root);
    g_skippingSyncs.store(!journal.skipSyncsRoot.empty(), std::memory_order_release);
}

void CmFileFaults::CrashAt(uint64_t change)
{
    NmPowerLossJournal::SmJournal& journal = NmPowerLossJournal::Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.crashAt = change;
    // The count runs from the start of the recording, so a point already passed takes effect at
    // once, and zero lifts the crash.
    journal.crashed = change != 0 && journal.admitted >= change;
}

uint64_t CmFileFaults::JournaledChanges()
{
    NmPowerLossJournal::SmJournal& journal = NmPowerLossJournal::Journal();
    std::lock_guard<std::mutex> guard(journal.lock);
    return journal.admitted;
}

void CmFileFaults::ApplyPowerLoss(EmPowerLoss mode, uint64_t seed)
{
    using namespace NmPowerLossJournal;
    {
        SmJournal& journal = Journal();
        std::lock_guard<std::mutex> guard(journal.lock);
        if (mode != EmPowerLoss::KeepAll && !journal.root.empty())
        {
            // Numbers are drawn only for unsynced changes in journal order, so the same journal
            // and seed give the same result.
            std::mt19937_64 random(seed);
            SmTree tree = journal.start;
            for (const SmChange& change : journal.changes)
            {
                uint64_t size = change.data.size();
                if (!change.synced)
                {
                    if (mode == EmPowerLoss::DropUnsynced)
                        continue;
                    // 0 keeps the change, 1 drops it and 2 tears it; only a write can draw 2.
                    const uint64_t choice = random() % (change.kind == EmChange::Write ? 3 : 2);
                    if (choice == 1)
                        continue;
                    if (choice == 2)
                        size = TornSize(change, random);
                }
                Apply(tree, change, size);
            }
            Rewrite(journal.root, tree);
        }
    }
    // Outside the block above, because EndRecording takes the same lock.
    EndRecording();
}
} // namespace NmPlatform
