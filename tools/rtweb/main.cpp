#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "rtweb/Server.h"

int main(int argc, char** argv)
{
  // Every thread inherits the mask: only the server's own wait takes the
  // shut-down signals; a client gone mid-write is an error, not a signal.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return rtweb::runServer(args, std::cout, std::cerr);
}
