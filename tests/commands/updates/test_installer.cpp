// Stands in for a real installer in the self-update tests and the demo: leaves a marker file
// (its path in KORVALLIN_TEST_INSTALLER_MARKER) and stays running a few seconds.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main() {
  if (const char* marker = std::getenv("KORVALLIN_TEST_INSTALLER_MARKER")) std::ofstream(marker) << getpid() << '\n';
  ::sleep(5);
  return 0;
}
