#pragma once
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
// The one test of whether an entry lies on another mount than the folder it stands in, by which
// every walk and every folder or file opened to write in refuses a mount point. Header only: the
// archive module, which carries nothing else of this layer, makes its folders by it too.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::fs {

// The entry at the name in the folder as statx sees it (name "": the descriptor itself), a link
// not followed nor an automount triggered, and the mount it lies on: a mount point (a bind
// mount of the same file system too) answers the mount on it, not its folder's. Kernels before
// 5.8 tell none; the device number stands in there, so another file system is still told
// apart. False (errno set) when it cannot be looked at.
inline bool StatWithMount(int folder, const char* name, struct statx* st,
                          unsigned long long* mount) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID, st) != 0)
    return false;
  const unsigned long long device = makedev(st->stx_dev_major, st->stx_dev_minor);
  *mount = (st->stx_mask & STATX_MNT_ID) != 0 ? st->stx_mnt_id : device;
  return true;
}

// Whether what the descriptor holds, opened at a name in the folder, lies on another mount: a
// mount point stood at the name. One that cannot be asked counts as one.
inline bool OnAnotherMount(int folder, int opened) {
  struct statx st;
  unsigned long long here = 0;
  unsigned long long there = 0;
  return !StatWithMount(folder, "", &st, &here) || !StatWithMount(opened, "", &st, &there) ||
         here != there;
}

}  // namespace platform::fs
