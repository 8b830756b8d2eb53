// A plug-in for the loader's tests: one exported function whose answer tells the two builds apart.
extern "C" int PluginAnswer()
{
#ifdef QM_PLUGIN_BETA
    return 2;
#else
    return 1;
#endif
}
