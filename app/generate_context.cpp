#include "app/context.hpp"

namespace korvallin::app {

AppContext generate_context(std::string_view server_url) { return AppContext(embedded_frontend(), server_url); }

}  // namespace korvallin::app
