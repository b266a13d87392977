#include "config/packaged_context.hpp"

#include <pthread.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/os_calls.hpp"
#include "config/fatal.hpp"

namespace kq::config {

PackagedContext make_packaged_context() {
  Configuration config = make_configuration();
  PackageInfo info;
  info.name = config.product_name.value_or("app");
  info.version = SemanticVersion{1, 0, 0, {}, {}};
  info.authors = "you";
  info.description = "A Orvane App";
  info.crate_name = "app";
  AclCatalogue catalogue = make_catalogue();
  AccessTables tables = resolve_tables(catalogue);
  return PackagedContext{
      .config = std::move(config),
      .assets = AssetStore(build::packed_assets()),
      .default_window_icon = default_window_icon,
      .app_icon = std::nullopt,
      .package_info = std::move(info),
      .pattern = Pattern::Brownfield,
      .catalogue = std::move(catalogue),
      .tables = std::move(tables),
      .family_global_scripts = std::nullopt,
  };
}

namespace {

constexpr std::size_t kContextStack = std::size_t{8} << 20;
constexpr const char* kContextThreadName = "generated orvane context creation";

struct ContextJob {
  const std::function<PackagedContext()>* make;
  std::optional<PackagedContext> result;
  bool failed = false;
};

void* run_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // The OS keeps the start of the name; the full name appears in the failure report.
  name_this_thread(kContextThreadName);
  try {
    job->result.emplace((*job->make)());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' panicked:\n%s\n", kContextThreadName, e.what());
    job->failed = true;
  } catch (...) {
    std::fprintf(stderr, "thread '%s' panicked:\nunknown failure\n", kContextThreadName);
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

PackagedContext build_context_on_thread(const std::function<PackagedContext()>& make) {
  ContextJob job{&make, std::nullopt, false};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, &run_context_job, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (job.failed || !job.result) fatal("the generated Orvane `Context` panicked during creation");
  return std::move(*job.result);
}

}  // namespace kq::config
