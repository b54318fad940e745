/* The C tests' one check: a failed condition is counted in `failures` and
 * told on stderr with its place and a message, and the test goes on. */
#ifndef QUARNEL_TESTS_C_CHECK_H
#define QUARNEL_TESTS_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond, ...)                                         \
  do {                                                           \
    if (!(cond)) {                                               \
      ++failures;                                                \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                              \
      fputc('\n', stderr);                                       \
    }                                                            \
  } while (0)

#endif
