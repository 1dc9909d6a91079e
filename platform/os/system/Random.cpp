/*
 * Draws rand_s's value from the kernel's getrandom in one call; a failed or short draw answers an
 * error and zero.
 */
#include "platform/os/system/Random.h"

#include <sys/random.h>

#include <cerrno>

int rand_s(unsigned int* value) {
  if (value == nullptr) return EINVAL;
  unsigned int draw = 0;
  if (getrandom(&draw, sizeof(draw), 0) != static_cast<ssize_t>(sizeof(draw))) {
    *value = 0;
    return errno != 0 ? errno : EIO;
  }
  *value = draw;
  return 0;
}
