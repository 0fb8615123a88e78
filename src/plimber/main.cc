/*
 * Hands the arguments to run_backend and exits with its result.
 */
#include "plimber/cli/command_line.h"

int main(int argc, char** argv) { return plimber::run_backend(argc, argv); }
