/* The floor of a check: per image in a folder, exactly the system calls a check cannot do
 * without, and nothing else. Open the image, take its size, lock it shared (so that no repair
 * writes it while it is read), read its trailer and the bytes in front of it where the header
 * lies, read the boot track's first 32 sectors (at the position given: every image of the
 * benchmark is the same disc), close. It parses nothing.
 *
 *   floor FOLDER BOOT_AT
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor FOLDER BOOT_AT\n");
    return 2;
  }
  const off_t boot_at = (off_t)atoll(argv[2]);
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY);
  DIR* d = folder < 0 ? NULL : fdopendir(folder);
  if (d == NULL) return 1;
  static unsigned char tail[16 << 10];
  static unsigned char boot[32 * 2352];
  unsigned long images = 0, sum = 0;
  for (struct dirent* e; (e = readdir(d)) != NULL;) {
    const size_t n = strlen(e->d_name);
    if (n < 4 || strcmp(e->d_name + n - 4, ".cdi") != 0) continue;
    const int fd = openat(folder, e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && flock(fd, LOCK_SH | LOCK_NB) == 0) {
      const off_t size = st.st_size < (off_t)sizeof tail ? st.st_size : (off_t)sizeof tail;
      /* The trailer and the header in front of it, in one read, as the check reads them. */
      if (pread(fd, tail, (size_t)size, st.st_size - size) == size) sum += tail[size - 1];
      if (pread(fd, boot, sizeof boot, boot_at) > 0) sum += boot[0];
    }
    close(fd);
    ++images;
  }
  closedir(d);
  printf("%lu images (%lu)\n", images, sum);
  return 0;
}
