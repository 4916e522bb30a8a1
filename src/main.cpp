// Tolvik's entry point.
#include "lib/run.hpp"

int main(int argc, char** argv) {
  return tolvik::run(argc, argv);
}
