// The bridge from the process entry to main::main. The global function main
// and namespace main may not be declared in one translation unit, so
// entry.cpp sees only this.
#pragma once

[[noreturn]] void run_program(int argc, char** argv);
