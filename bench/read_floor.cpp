// The read floor of a collection: every file named on the command line
// opened, read whole into one reused buffer and closed, on one core, as a
// program that does nothing else with the bytes would.
//
//   read_floor FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char> buffer(1 << 21);
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      total += static_cast<unsigned long long>(n);
    }
    ::close(fd);
  }
  std::fprintf(stderr, "%llu bytes\n", total);
  return 0;
}
