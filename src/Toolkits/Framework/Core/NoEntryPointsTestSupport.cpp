// A library that loads but exports neither toolkit entry point.
extern "C" __attribute__((visibility("default"))) int NotAToolkitLibrary()
{
    return 0;
}
