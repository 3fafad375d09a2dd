// Titled test windows for the browser tests, which have no window manager to list them. Reads lines
// on standard input:
//   open WIDTHxHEIGHT+X+Y RRGGBB TITLE   opens a window filled with the colour; prints its id
//   close ID                             closes it; prints "closed"
// Every window is published in _NET_CLIENT_LIST while it is open; all close when the input ends.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "core/capture/x_desktop.hpp"

using namespace std::string_literals;

int main() {
  korvallin::testing::TestDesktop desktop;
  if (!desktop.ok()) {
    std::cerr << "x_test_window: no X display\n";
    return 1;
  }
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "close") {
      xcb_window_t id = 0;
      words >> id;
      desktop.close(id);
      std::cout << "closed" << std::endl;
      continue;
    }
    std::string geometry, colour, title;
    unsigned width = 0, height = 0;
    int x = 0, y = 0;
    words >> geometry >> colour >> std::ws;
    std::getline(words, title);
    if (verb != "open" || std::sscanf(geometry.c_str(), "%ux%u+%d+%d", &width, &height, &x, &y) != 4) {
      std::cerr << "x_test_window: cannot read \"" << line << "\"\n";
      return 2;
    }
    std::cout << desktop.open({.x = static_cast<std::int16_t>(x),
                               .y = static_cast<std::int16_t>(y),
                               .width = static_cast<std::uint16_t>(width),
                               .height = static_cast<std::uint16_t>(height),
                               .colour = static_cast<std::uint32_t>(std::strtoul(colour.c_str(), nullptr, 16)),
                               .title = title,
                               .wm_class = "x_test_window\0TestWindow\0"s})
              << std::endl;
  }
  return 0;
}
