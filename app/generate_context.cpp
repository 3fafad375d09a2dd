#include "app/context.hpp"

namespace korvallin::app {

AppContext generate_context() { return AppContext(embedded_frontend()); }

}  // namespace korvallin::app
