// The application context over the fixture front end, built once for all cases.
#pragma once

#include "app/context.hpp"

namespace korvallin::app {

// The server the fixture's page policy lets the page reach, as a test's loopback server would be.
inline constexpr std::string_view kFixtureServerUrl = "http://127.0.0.1:8080/";

inline const AppContext& fixture_context() {
  static const AppContext built(embedded_frontend(), kFixtureServerUrl);
  return built;
}

}  // namespace korvallin::app
