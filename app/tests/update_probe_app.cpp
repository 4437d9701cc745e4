// The application as a test build: the real context, shell and start sequence, with the
// update feed and its public key taken from the environment (TESK_TEST_UPDATE_FEED,
// TESK_TEST_UPDATE_PUBKEY) and plain http allowed on 127.0.0.1, so a test can point it at a
// feed it serves on loopback.
#include "generated_context.h"
#include "lib/run_shell.h"

#include <cstdio>
#include <cstdlib>

using namespace tesk;

int main(int argc, char** argv) {
    Result<host::Context> context = app::generated_context({});
    const char* feed = std::getenv("TESK_TEST_UPDATE_FEED");
    const char* key = std::getenv("TESK_TEST_UPDATE_PUBKEY");
    if (!context || !feed || !key) {
        std::fprintf(stderr, "update_probe_app needs TESK_TEST_UPDATE_FEED and TESK_TEST_UPDATE_PUBKEY\n");
        return 2;
    }
    context.value().config.plugins["updater"] = {{"endpoints", {feed}}, {"pubkey", key}};
    shell::ShellApp shell{"Morvale Tesk", {"tesk"}, nullptr, "tesk", host::UrlPolicy::https_or_loopback_http};
    return shell::run_shell(std::move(context).value(), std::move(shell), std::vector<std::string>(argv, argv + argc));
}
