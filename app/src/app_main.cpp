/*
 * Builds the application's context on a helper thread with an 8 MiB stack, waits for it, then
 * moves the context into the shell, which runs on the calling thread. One job struct on the
 * caller's stack carries the asset table in and the result out. It has no lock: the join orders
 * the two threads' accesses.
 */
#include "app_main.h"

#include "embedded_assets.h"
#include "generated_context.h"
#include "lib/fatal.h"
#include "lib/gpu_engine.h"
#include "lib/plugin.h"
#include "lib/run_shell.h"
#include "relax/gpu_settle_engine.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace tesk::app {
namespace {

// Building the context is one long straight run of code; it gets a stack of its own so its
// depth never meets the main thread's limit.
constexpr std::size_t k_context_stack_bytes = 8 * 1024 * 1024;

// `result` starts empty because the context does not exist until the thread stores one; empty
// after the join means nothing was stored.
struct ContextJob {
    host::EmbeddedAssets assets;
    std::optional<Result<host::Context>> result;
};

// An exception that left a thread's start function would end the process through std::terminate,
// so both handlers turn it into an ordinary error in the job.
void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->result.emplace(generated_context(job->assets));
    } catch (const std::exception& e) {
        job->result.emplace(Error(ErrorKind::internal, e.what()));
    } catch (...) {
        job->result.emplace(Error(ErrorKind::internal, "an unknown exception"));
    }
    return nullptr;
}

host::Context context_on_large_stack(host::EmbeddedAssets assets) {
    ContextJob job{assets, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, k_context_stack_bytes);
    pthread_t thread{};
    const int created = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    // pthread_create returns its error number and does not set errno, so strerror gets `created`.
    if (created != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    pthread_setname_np(thread, "creating context");
    // `job` lives in this frame, so the function must not go on before the thread has finished
    // with it.
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        std::fprintf(stderr, "the generated context failed during creation: %s\n",
                     job.result ? job.result->error().message().c_str() : "no result");
        std::exit(101);
    }
    return std::move(*job.result).value();
}

host::AppBuilder& add_app_plugins(host::AppBuilder& builder) {
    return builder.plugin(
        yarn_sim::yarn_sim_plugin_init(yarn_sim::make_gpu_engine(), yarn_sim::make_gpu_settle_engine()));
}

}  // namespace

int app_main(std::vector<std::string> args) {
    // The asset table first: the context carries it.
    host::Context context = context_on_large_stack(embedded_asset_table());
    return shell::run_shell(std::move(context), shell::ShellApp{"Morvale Tesk", {"tesk"}, add_app_plugins, "tesk"},
                            std::move(args));
}

}  // namespace tesk::app
