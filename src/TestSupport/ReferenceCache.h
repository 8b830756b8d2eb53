#pragma once

#include <string>
#include <vector>

// The references that outside tools make for the tests (streams and pictures from ffmpeg and
// cjpeg, what ffprobe reads of them, the fixture scripts' expectations) are made once per build:
// each test runs in a process of its own, and many tests ask for the same stream.
namespace NmTestSupport
{
// The files a command reads and writes, each named by its path somewhere in the command's text.
// A script the command runs is an input too, so an edit of it makes the reference again. An
// output may be a folder: the files the command leaves in it are kept.
struct SmCommandFiles
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// CommandOutput for a command that makes a reference. What it writes (its standard output and
// the files `outputs`) is kept in the build folder's reference cache under a key made of the
// command's text (the inputs' paths replaced by a digest of their bytes, the outputs' paths by
// their place in the list), the program file it starts and the text of `ffmpeg -version`; a
// later call with the same key copies what was kept and runs nothing. A command that fails is
// not kept. Calls from several processes at once make each reference once.
std::string ReferenceOutput(const std::string& command, const SmCommandFiles& files, int* exitStatus = nullptr);
} // namespace NmTestSupport
