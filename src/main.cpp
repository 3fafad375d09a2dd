// Process entry of the desktop host, which the launcher becomes once it has started the browser: context thread, shell.
#include <malloc.h>
#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/config.hpp"
#include "app/context.hpp"
#include "core/api/server_url.hpp"
#include "host/data_dir.hpp"
#include "host/setup.hpp"
#include "plugin.hpp"
#include "shell/launch.hpp"
#include "shell/single_instance.hpp"
#include "shell/start_handoff.hpp"

namespace korvallin {
namespace {

constexpr std::size_t kStartupThreadStack = 8 * 1024 * 1024;
// glibc gives each thread that allocates at once an arena of its own (up to 8 per core), and a few live
// allocations keep each arena's pages after a sync's burst is freed: two arenas keep the host near its
// working set (measured: 20-29 MiB signed in to 1,000 chats, against 40-78 MiB with the default).
constexpr int kMallocArenas = 2;
// glibc raises its mmap and trim thresholds to the size of the biggest block freed (up to 32 and 64 MiB),
// and an arena other than the main one then keeps as much of a burst resident past malloc_trim, which
// trims only the main arena's top: fixed thresholds hand big blocks and arena tops back as they are freed.
constexpr int kMallocReleaseBytes = 256 * 1024;

class ThreadAttributes {
 public:
  ThreadAttributes() { ::pthread_attr_init(&attr_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  ~ThreadAttributes() { ::pthread_attr_destroy(&attr_); }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
};

struct ContextJob {
  std::optional<app::AppContext> context;
  std::string failure;
};

void* generate_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context.emplace(app::generate_context(api::server_url()));
  } catch (const std::exception& e) {
    job->failure = e.what();
  }
  return nullptr;
}

// The context is built on its own thread with an 8 MiB stack; this thread only waits.
std::expected<app::AppContext, std::string> build_context_on_startup_thread() {
  ThreadAttributes attributes;
  ContextJob job;
  pthread_t thread{};
  int rc = ::pthread_attr_setstacksize(attributes.get(), kStartupThreadStack);
  if (rc == 0) rc = ::pthread_create(&thread, attributes.get(), &generate_context_job, &job);
  if (rc != 0) return std::unexpected(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(rc)));
  ::pthread_setname_np(thread, "app-context");
  ::pthread_join(thread, nullptr);
  if (!job.context)
    return std::unexpected(fmt::format("the generated application context failed during creation: {}", job.failure));
  return std::move(*job.context);
}

int run(int argc, const char* const* argv) {
  ::mallopt(M_ARENA_MAX, kMallocArenas);
  ::mallopt(M_MMAP_THRESHOLD, kMallocReleaseBytes);
  ::mallopt(M_TRIM_THRESHOLD, kMallocReleaseBytes);
  const auto handoff = shell::take_start_handoff(argc, argv);
  if (!handoff) return shell::report_fatal(handoff.error().display());
  // The launcher's own argv follows the handoff; it has read it once already, so it reads the same here.
  auto options = shell::read_launch_options(argc - 2, argv + 2);
  if (!options) return shell::report_fatal(options.error().display());
  const auto data_dir = host::resolve_data_dir();
  if (!data_dir) return shell::report_fatal(data_dir.error().display());
  auto instance = shell::SingleInstance::adopt(shell::instance_directory(*data_dir, app::kIdentifier),
                                               handoff->instance_lock_fd, handoff->instance_listening_fd);

  auto context = build_context_on_startup_thread();
  if (!context) return shell::report_fatal(context.error());
  std::vector<shell::Plugin> plugins;
  plugins.push_back(mobile::init_mobile_plugin());
  return shell::run_application(*context, *options,
                                shell::ShellParts{*data_dir, std::move(instance), std::move(plugins), &host::setup_app,
                                                  handoff->browser});
}

}  // namespace
}  // namespace korvallin

int main(int argc, char** argv) { return korvallin::run(argc, argv); }
