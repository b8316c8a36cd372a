#pragma once
// Entry of the dedicated server process.
#include <QString>
#include <QStringList>

namespace zbk::server {

struct LaunchOptions {
  int port = -1;  // -1: none given; the configuration file decides
  QString data_dir;
};

// Port and data directory from the environment, then the arguments (the last
// one wins; a port counts only when it is a number above 0).
LaunchOptions resolve_launch(const QStringList& args, const QString& env_port, const QString& env_data);

int server_main(int argc, char** argv);

}  // namespace zbk::server
