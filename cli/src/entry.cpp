/*
 * Passes the process arguments, without the program name, to main::main.
 */
#include <string>
#include <vector>

#include "main.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  main::main(words);
}
