/*
 * Takes a directory tree into memory and writes it back, with each file's length held apart from
 * its bytes. Read strips trailing zeros and WriteTo restores them by length. Names are full paths
 * that WriteTo uses as stored; its root only says what to clear first.
 */
#include "Platform/FileSystem/FileTree.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace NmPlatform
{
std::string SmFileTree::NormalRoot(const std::string& root)
{
    std::string normal = std::filesystem::path(root).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

SmFileTree SmFileTree::Read(const std::string& root)
{
    SmFileTree tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(NormalRoot(root), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        const std::string name = it->path().string();
        // Links to directories are left out, since is_directory alone would follow them.
        if (it->is_directory(error) && !it->is_symlink(error))
            tree.directories.insert(name);
        else if (it->is_regular_file(error))
        {
            std::ifstream in(name, std::ios::binary);
            SmFileContent& content = tree.files[name];
            content.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            content.size = content.bytes.size();
            // When no byte differs from zero, npos + 1 wraps to 0 and everything is erased; "ab"
            // followed by two zeros keeps 2 bytes with size 4.
            content.bytes.erase(content.bytes.find_last_not_of('\0') + 1);
        }
    }
    return tree;
}

void SmFileTree::WriteTo(const std::string& root) const
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
        std::filesystem::remove_all(entry.path(), error);
    for (const std::string& directory : directories)
        std::filesystem::create_directories(directory, error);
    for (const auto& [name, content] : files)
    {
        // A power loss can keep a file's name yet undo the making of its directory.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path(), error);
        {
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out.write(content.bytes.data(), static_cast<std::streamsize>(content.bytes.size()));
        }
        if (content.size > content.bytes.size())
            std::filesystem::resize_file(name, content.size, error);
    }
}
} // namespace NmPlatform
