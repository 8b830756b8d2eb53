// fontconfig keeps parts of its configuration unreachable once it has parsed it; the tests that
// draw text name it here so that the leak check reports only leaks of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
