// Linked into every program of a sanitizer build (MORVANE_SANITIZE): what the leak checker must know about
// libraries that are not ours, so that a report always means a leak in this code.
//
// - Some system libraries keep allocations for the life of the process on purpose and never free them:
//   D-Bus's connection bookkeeping and fontconfig's pattern caches (nothing calls FcFini). Those are
//   suppressed by library name.
// - A library unloaded before the check takes the only pointers to its allocations with it, and the frames
//   of what it allocated lose their names: the GL driver is closed with the X connection, the video
//   encoder's module when its loader goes. So in a sanitizer build nothing is ever unloaded: this dlclose
//   takes the place of the C library's for every library of the process (the link exports it).

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}

extern "C" __attribute__((visibility("default"))) int dlclose(void*) {
    return 0;
}
