#pragma once
// A property of the reader under test that must hold for every input; a
// broken one stops the fuzzer with the input that broke it.

#include <cstdio>
#include <cstdlib>

#define ORV_FUZZ_CHECK(condition)                                                        \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
