// The application context over the fixture front end, built once for all cases.
#pragma once

#include "app/context.hpp"

namespace korvallin::app {

inline const AppContext& fixture_context() {
  static const AppContext built(embedded_frontend());
  return built;
}

}  // namespace korvallin::app
