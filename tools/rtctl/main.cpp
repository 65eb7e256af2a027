/*
 * Hands the arguments after the program name to runTool and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "rtctl/Tool.h"

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  return rtctl::runTool(args, std::cout, std::cerr);
}
