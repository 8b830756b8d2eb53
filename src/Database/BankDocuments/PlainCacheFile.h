#pragma once

#include "Database/BankDocuments/CacheFileSaxParser.h"

#include "Primitives/File/File.h"

#include <functional>
#include <string_view>

// A bank cache file in the one shape its writer gives it: the declaration, the root
// `<bank version="1.2">`, then each table as "\t<table>" ... "</table>\n", and "</bank>" last.
// Inside a table: elements with names of ASCII letters, digits and '_' (none a table, bank or
// configuration), at most a `key` attribute each, no deeper than a few levels; texts of printable
// ASCII, tabs and line feeds (no tabs or line feeds in the attribute) and UTF-8 beyond ASCII,
// with '<', '>' and '&' only as the writer's five entities. Such a
// file is well-formed, and each table reads from its own text as from the fragment the
// streaming reader would cut for it, so the tables are handed on without the reader.
namespace NmDatabase::XML
{
// Hands each table of `file` to `onTable` as its text and answers true when the whole file has
// that shape; answers false, having handed on nothing, for any other file (or one it cannot
// read), which must then go to the streaming reader. The file is read in pieces: first to check
// it whole, then to hand the tables on. What `onTable` throws reaches the caller as the
// streaming reader passes it on.
bool ReadPlainCacheFile(const NmFile::CmFile& file, const std::function<void(const SmCacheFileTable&)>& onTable);

// Whether `content`, the text between a table's "<table>" and "</table>", has the shape.
bool IsPlainCacheTableContent(std::string_view content);
} // namespace NmDatabase::XML
