/*
 * Checks the built shared object from outside: its dynamic symbol table must hold the two entry
 * points and nothing else, and a caller with only dlopen and dlsym must be able to load it, find
 * both and call them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <string>

namespace
{
// The defined dynamic symbols of the shared object, as binutils reads them.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only --format=posix '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return symbols;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        // A line such as "CreateInstance T 1a40 5c" gives the 14 characters before the first space
        // as the name and the character at index 15, 'T', as the type.
        const std::string name = text.substr(0, text.find(' '));
        const char type = text.size() > name.size() + 1 ? text[name.size() + 1] : '?';
        // Absolute symbols are the linker's version nodes, not code or data of ours.
        if (type != 'A')
            symbols.insert(name);
    }
    // The exit status is the shell's, so a missing nm or an unreadable library fails here as well
    // as in the comparison.
    EXPECT_EQ(0, pclose(pipe));
    return symbols;
}
} // namespace

TEST(Library, ExportsExactlyTheTwoEntryPoints)
{
    const std::set<std::string> expected = {"CreateInstance", "DeleteInstance"};
    EXPECT_EQ(expected, DefinedDynamicSymbols(QM_LIBRARY_PATH));
}

TEST(Library, LoadsAndResolvesEntryPoints)
{
    // RTLD_NOW binds every function at load, so an unresolved one fails here and not at its first
    // call.
    void* library = dlopen(QM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using Create = void* (*)(const char*);
    using Delete = void (*)(void*);
    auto create = reinterpret_cast<Create>(dlsym(library, "CreateInstance"));
    auto destroy = reinterpret_cast<Delete>(dlsym(library, "DeleteInstance"));
    ASSERT_NE(nullptr, create);
    ASSERT_NE(nullptr, destroy);
    EXPECT_EQ(nullptr, dlsym(library, "_ZN7NmError7CmErrorD2Ev"));
    void* toolkit = create("<toolkit type=\"source\"><provider>is</provider></toolkit>");
    EXPECT_EQ(nullptr, toolkit);
    destroy(toolkit);
    dlclose(library);
}
