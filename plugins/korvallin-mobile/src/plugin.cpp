#include "plugin.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "command_table.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::mobile {
namespace {

using PluginCommand = std::function<void(shell::Invocation&)>;

using PluginTable = std::map<std::string, PluginCommand, std::less<>>;

// The plugin form answers a failure as its bare text.
template <class Row>
PluginCommand plugin_command(Row row) {
  return [row = std::move(row)](shell::Invocation& inv) {
    auto values = dispatch::read_all(row.name, inv.payload(), row.readers);
    if (!values) return inv.reject(dispatch::invalid_args_text(row.name, values.error()));
    auto outcome = std::apply(row.body, std::move(*values));
    if (outcome) dispatch::answer(inv, TextResult<Json>(std::move(*outcome)));
    else dispatch::answer(inv, TextResult<Json>(std::unexpected(std::move(outcome.error().text))));
  };
}

}  // namespace

shell::Plugin init_mobile_plugin() {
  auto table = std::make_shared<PluginTable>();
  visit_commands([&table](auto row) {
    if (row.plugin == PluginForm::in_table) table->emplace(std::string(row.name), plugin_command(std::move(row)));
  });
  // Every body is a fixed answer or refused by the access tables, so it answers on the calling thread.
  return {.name = kPluginName, .handle = [table](shell::Invocation& inv) {
            const auto command = table->find(inv.name());
            if (command == table->end()) return false;
            shell::Invocation call = std::move(inv);
            command->second(call);
            return true;
          }};
}

}  // namespace korvallin::mobile
