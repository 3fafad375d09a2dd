// Another process of the updates tests. `installer_holder place PART TARGET` puts PART in place as a
// download does, says "placed" and holds it until its standard input ends. Run with no arguments (as a
// started installer, copied and signed), it stays running until the FIFO named by
// KORVALLIN_TEST_HOLDER_FIFO is opened for writing and closed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/updates/installer_files.hpp"

namespace {

void read_to_end(int fd) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "place") {
    const auto placed = korvallin::updates::put_installer_in_place(argv[2], argv[3]);
    std::cout << (placed ? "placed" : placed.error().display()) << std::endl;
    read_to_end(STDIN_FILENO);
    return placed ? 0 : 1;
  }
  const char* fifo = std::getenv("KORVALLIN_TEST_HOLDER_FIFO");
  if (fifo == nullptr) return 2;
  const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  read_to_end(fd);
  ::close(fd);
  return 0;
}
