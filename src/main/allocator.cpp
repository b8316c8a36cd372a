// The heap of the programs that run the game server: jemalloc, linked by src/main/CMakeLists.txt.
// Four arenas, not four a core: the frame, the storage writer and the network threads each keep a
// cache of their own in front of them, and sixty arenas held about half again the memory for no
// gain in the frame's time.
extern "C" {
// Read by jemalloc as it starts, before main(); MALLOC_CONF in the environment still adds to it.
__attribute__((used)) const char* malloc_conf = "narenas:4";
}
