// Reports to the service: complaints about users, bug reports with logs, wallet reports.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_reports(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api);

}  // namespace korvallin::commands
