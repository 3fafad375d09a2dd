// Whether an offered or signed installer version is newer than the running one, so an older
// installer (a rollback to a release with known faults) is never fetched or started. Pure; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::updates {

// Dot-separated numbers, an optional "-" pre-release part and an optional "+" build part,
// ordered as semantic versions are (the build part is ignored; missing numbers count as 0).
// A text that is not such a version orders nowhere: nullopt.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Other with a Russian text unless `offered` is a version newer than `running`.
Result<void> require_newer(std::string_view offered, std::string_view running);

// For a verified installer: its signed version (none for the older format that signs none)
// must be newer than `running` and, when the update check's version was carried here, equal it.
Result<void> require_installable(const std::optional<std::string>& signed_version,
                                 const std::optional<std::string>& offered, std::string_view running);

}  // namespace korvallin::updates
