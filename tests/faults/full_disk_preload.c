/* One file on a full disk, whatever its folder: preloaded into a program, this
 * puts /dev/full under the stream that the program opens for the file named
 * by FAULTS_FULL_DISK (a name, without its folder), so that each write to it
 * fails with ENOSPC as on a full disk. The programs never write through a
 * symbolic link, so a link to /dev/full cannot stand for the disk. Every
 * stream a program writes is opened with fdopen over the file's descriptor,
 * once the file has its name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

FILE* fdopen(int fd, const char* mode) {
  static FILE* (*real)(int, const char*);
  if (!real) real = (FILE * (*)(int, const char*)) dlsym(RTLD_NEXT, "fdopen");
  FILE* f = real(fd, mode);
  const char* full = getenv("FAULTS_FULL_DISK");
  if (!f || !full || mode[0] == 'r') return f;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return f;
  path[n] = '\0';
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  if (strcmp(name, full) != 0) return f;
  int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (device >= 0) {
    dup2(device, fd);
    close(device);
  }
  return f;
}
