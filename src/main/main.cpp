// Process entry: one program, two roles. The role is chosen from the raw
// arguments before any Qt application object exists, because the server must
// never create (or load) the GUI.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#ifdef ZBK_HAVE_SERVER
#include "server/compose/server_main.h"
#endif
#ifdef ZBK_HAVE_CLIENT
#include "ui/shell/client_main.h"
#endif

namespace {
bool wants_server(int argc, char** argv) {
#ifdef ZBK_DEDICATED_SERVER
  (void)argc;
  (void)argv;
  return true;
#else
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--server") == 0) return true;
  }
  return false;
#endif
}
}  // namespace

int main(int argc, char** argv) {
  if (wants_server(argc, argv)) {
#ifdef ZBK_HAVE_SERVER
    return zbk::server::server_main(argc, argv);
#else
    std::fprintf(stderr, "zembrik: this build has no game server yet\n");
    return 1;
#endif
  }
#ifdef ZBK_HAVE_CLIENT
  return zbk::client_main(argc, argv);
#else
  std::fprintf(stderr, "zembrik: this build has no client yet; start the server with --server\n");
  return 1;
#endif
}
