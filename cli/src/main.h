// The life of the process: dispatch to a command or run one assertion on
// standard input, then exit.
#pragma once

#include <string>
#include <vector>

namespace main {

// Takes the words after the program name; every path exits the process.
[[noreturn]] void main(const std::vector<std::string>& words);

}  // namespace main
