#pragma once
// What the server benchmarks share: the size lists they take before Google Benchmark reads the
// rest of the line, and the allocator set up as the server sets it.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zbk::bench {

// "--name=1000,50000": the numbers, taken out of argv; `def` when the flag is not there.
inline std::vector<int> list_arg(int* argc, char** argv, const std::string& name, std::vector<int> def) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < *argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(prefix, 0) != 0) continue;
    std::vector<int> out;
    for (const QString& part : QString::fromStdString(a.substr(prefix.size())).split(',', Qt::SkipEmptyParts))
      out.push_back(part.toInt());
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    return out;
  }
  return def;
}

// A heap's state decides what each allocation costs: the server's settings (compose/server_main.cpp),
// where a build links the system's heap rather than the server's jemalloc.
inline void allocate_as_the_server() {
#if defined(__GLIBC__) && !defined(ZBK_JEMALLOC)
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  ::mallopt(M_ARENA_MAX, 2);
  ::mallopt(M_MXFAST, 0);
#endif
}

// One world per size (the benchmark's first argument), made at its first use and kept for the
// benchmarks after it; nullptr, with the benchmark skipped, when it could not be made.
// The worlds made so far; a benchmark's main clears them before its application goes.
template <typename World>
std::map<int, std::unique_ptr<World>>& sized_worlds() {
  static std::map<int, std::unique_ptr<World>> worlds;
  return worlds;
}

template <typename World>
World* sized_world(benchmark::State& state, const char* failed) {
  auto& w = sized_worlds<World>()[static_cast<int>(state.range(0))];
  if (!w) w = std::make_unique<World>(static_cast<int>(state.range(0)));
  if (!w->ok) state.SkipWithError(failed);
  return w->ok ? w.get() : nullptr;
}

}  // namespace zbk::bench
