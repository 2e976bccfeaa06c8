// Preloaded into the sanitized program for its leak check: shared libraries
// stay mapped until the process ends. LeakSanitizer reports at exit, after
// the GL driver has been unloaded; blocks the driver keeps would then be
// allocated from "<unknown module>" (or from whatever was mapped there
// later), so no suppression could name them. Kept mapped, every frame names
// its library, and the driver's own globals are scanned as roots.
extern "C" int dlclose(void*) { return 0; }
