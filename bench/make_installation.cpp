// Writes a generated installation to disk: make_installation ROOT APPLICATIONS. The loader's
// module folder is ROOT/ZETLoader.

#include <cstdlib>
#include <iostream>

#include "fakes/generated_installation.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 0) {
    std::cerr << "usage: make_installation ROOT APPLICATIONS\n";
    return 2;
  }
  zet::testing::WriteGeneratedInstallation(argv[1], std::atoi(argv[2]));
  return 0;
}
