#pragma once
// The client's entry, called by main() when the process is not a server.

namespace zbk {

int client_main(int argc, char** argv);

}  // namespace zbk
