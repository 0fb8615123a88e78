#include <cstdio>
#include <cstdlib>

#include "native/app/run.h"

int main(int argc, char** argv) {
  int code = sorvena::run(argc, argv);
  // Import threads may still be running (their backend goes on alone): leave without running
  // static destructors under their feet.
  std::fflush(nullptr);
  std::_Exit(code);
}
