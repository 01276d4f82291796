// Fontconfig keeps its configuration for the whole process and stores its
// pointers as encoded offsets, which the leak checker cannot follow; what it
// reports there at exit is that cache, not a leak of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
