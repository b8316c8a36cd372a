#pragma once
// A crash test's child: forked, given store options that kill it with SIGKILL the nth time the
// server passes a named point, and waited for. The child's body returns its exit code, which only
// shows when the point was never reached that often.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "server/store/server_store.h"

namespace zbk::test {

inline ::testing::AssertionResult killed_at(const char* point, int nth,
                                            const std::function<int(const server::ServerStore::Options&)>& body) {
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "no fork";
  if (child == 0) {
    int seen = 0;
    server::ServerStore::Options options;
    options.fault_hook = [&](const char* at) {
      if (std::strcmp(at, point) == 0 && ++seen == nth) ::kill(::getpid(), SIGKILL);
    };
    ::_exit(body(options));
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "the child was lost";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not stopped at " << point << " #" << nth << ": exit "
                                       << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace zbk::test
