/*
 * Runs the context build on a separate pthread with a fixed stack size and waits for it. A job on
 * the caller's stack carries the assets in and the result out; the join must come before the
 * result is read and before the job goes out of scope.
 */
#include "shell/start/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>

#include "base/thread_attributes.h"

namespace kolmi::shell {
namespace {

constexpr std::size_t stack_size = 8 * 1024 * 1024;

struct Job {
  std::optional<config::EmbeddedAssets> assets;
  // Empty until the thread has stored the build's outcome, be it a context or an error text.
  std::optional<kolmi::Expected<config::AppContext, std::string>> result;
};

void* build_context_thread(void* data) {
  auto& job = *static_cast<Job*>(data);
  job.result.emplace(config::build_app_context(std::move(*job.assets)));
  return nullptr;
}

ContextFailure thread_failure(int error) {
  return {ContextFailure::Kind::ThreadNotStarted,
          std::string("unable to create thread with 8MiB stack: ") + std::strerror(error)};
}

}  // namespace

kolmi::Expected<config::AppContext, ContextFailure> build_context_on_thread(config::EmbeddedAssets assets) {
  ThreadAttributes attributes;
  if (!attributes.get()) return kolmi::Unexpected(thread_failure(ENOMEM));
  if (int error = pthread_attr_setstacksize(attributes.get(), stack_size); error != 0) {
    return kolmi::Unexpected(thread_failure(error));
  }
  Job job{std::move(assets), std::nullopt};
  pthread_t thread{};
  if (int error = pthread_create(&thread, attributes.get(), build_context_thread, &job); error != 0) {
    return kolmi::Unexpected(thread_failure(error));
  }
  pthread_join(thread, nullptr);
  // The first dereference opens the optional, the second test asks whether the build succeeded.
  if (!*job.result) return kolmi::Unexpected(ContextFailure{ContextFailure::Kind::BuildFailed, job.result->error()});
  return std::move(**job.result);
}

}  // namespace kolmi::shell
