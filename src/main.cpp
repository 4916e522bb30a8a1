// Tolvik's entry point.
#include <malloc.h>

#include "lib/run.hpp"

int main(int argc, char** argv) {
#ifdef M_ARENA_MAX
  // Large answers (8 MB of text at ten years) left the program larger after each: every job
  // thread had an arena of its own that kept the most an answer ever took there, and large blocks
  // freed into the heap kept it from shrinking. So one arena, blocks of 1 MiB or more mapped apart
  // (given back as they are freed), and the heap keeps up to 64 MiB free at its top, what one
  // answer at ten years needs, so that the next answer does not fault it in again.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  return tolvik::run(argc, argv);
}
