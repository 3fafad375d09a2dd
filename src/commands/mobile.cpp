#include "commands/mobile.hpp"

#include <utility>

#include "command_table.hpp"

namespace korvallin::commands {

void register_mobile(dispatch::Dispatcher& d) {
  mobile::visit_commands([&d](auto row) {
    auto body = [body = std::move(row.body)](auto&&... args) -> Result<Json> {
      auto outcome = body(std::forward<decltype(args)>(args)...);
      if (!outcome) return std::unexpected(AppError::other(std::move(outcome.error().text)));
      return std::move(*outcome);
    };
    if (row.runs == mobile::Runs::as_task) d.task(row.name, std::move(row.readers), std::move(body));
    else d.inline_command(row.name, std::move(row.readers), std::move(body));
  });
}

}  // namespace korvallin::commands
