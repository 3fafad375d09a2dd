#include "commands/reports.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {

using namespace chat_family;
using OptText = std::optional<std::string>;

void register_reports(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api) {
  // Every member is always a text: the server gets "" for what the caller did not give.
  d.task("submit_report",
         params(arg::opt_str("reportedUserId"), arg::opt_str("reportedUsername"), arg::str("description"),
                arg::opt_str("category"), arg::opt_str("logs"), arg::opt_str("walletAction"), arg::opt_str("deviceId"),
                arg::opt_str("ipHash")),
         [api](OptText reported_user_id, OptText reported_username, std::string description, OptText category,
               OptText logs, OptText wallet_action, OptText device_id, OptText ip_hash) {
           json report = {{"reported_user_id", reported_user_id.value_or("")},
                          {"reported_username", reported_username.value_or("")},
                          {"description", std::move(description)},
                          {"category", category.value_or("")},
                          {"logs", logs.value_or("")},
                          {"wallet_action", wallet_action.value_or("")},
                          {"device_id", device_id.value_or("")},
                          {"ip_hash", ip_hash.value_or("")}};
           return relay(*api, with_body(HttpMethod::post, "/reports", std::move(report)));
         });
}

}  // namespace korvallin::commands
