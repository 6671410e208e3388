// The test child on POSIX, with the commands of the Windows one (win32_child.cpp):
//   report FILE   writes "- -" (no window on POSIX) and its own arguments to FILE, one a line
//   sleep MS      sleeps
//   exit CODE     ends with that exit code
// With no exit command it ends with 0.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  int exit_code = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string command = argv[i];
    const char* value = argv[i + 1];
    if (command == "report") {
      std::ofstream out(value, std::ios::binary);
      out << "- -\n";
      for (int arg = 1; arg < argc; ++arg) out << argv[arg] << "\n";
      if (!out) return 90;
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
    } else if (command == "exit") {
      exit_code = std::atoi(value);
    }
  }
  return exit_code;
}
