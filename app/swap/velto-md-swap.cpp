// velto-md-swap <a> <b>: exchanges two paths in one step, for the updater's installer script,
// so that the install path never stands empty. Exit status 0: exchanged; 1: nothing was moved
// (a path is missing, no permission); 2: the file system cannot exchange (the script then
// falls back to two renames). Needs nothing but the C library, so it runs whatever else of
// the install it sits in is broken.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velto-md-swap <path> <path>\n", stderr);
    return 1;
  }
  if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0) return 0;
  const int err = errno;
  std::fprintf(stderr, "velto-md-swap: %s <-> %s: %s\n", argv[1], argv[2], std::strerror(err));
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ? 2 : 1;
}
