/*
 * Builds what the window needs, then hands control to run_native_window until it returns. The icon
 * is decoded first; then the HTTP client is built and put, with a copy of the engine settings,
 * into a shared LockedHttpClient. The callback moves that client into the App it creates. A window
 * error comes back as a value and becomes exit status 1.
 */
#include "main/window_mode.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <imgui.h>

#include "cli/fatal_error.hpp"
#include "http_client/client_builders.hpp"
#include "main/embedded_icon.hpp"
#include "main/ico_reader.hpp"
#include "ui/app_state.hpp"
#include "ui/locked_client.hpp"
#include "ui/native_window.hpp"

namespace sondo {

namespace {

WindowIcon load_window_icon() {
    auto image = read_ico(embedded::window_icon());
    if (!image) {
        // The icon is part of the program; without it the build is broken.
        std::fputs("Failed to load icon\n", stderr);
        std::abort();
    }
    return WindowIcon{std::move(image->rgba), image->width, image->height};
}

}  // namespace

int run_window_mode(const EngineSettings& engine_settings) {
    WindowSettings settings;
    settings.title = "sondo";
    settings.inner_size = {960, 600};
    settings.min_inner_size = {960, 600};
    settings.icon = load_window_icon();

    auto http_client = std::make_shared<LockedHttpClient>();
    auto client = build_shared_client(engine_settings.connection);
    if (!client) fail_fatally("Failed to create HTTP client", client.error());
    http_client->client = *std::move(client);
    http_client->settings = engine_settings;

    // The window's state takes the only handle to the client.
    auto result = run_native_window(settings, [client = std::move(http_client)](ImGuiIO& io) mutable {
        // The move empties the capture, hence the mutable lambda: a second call would pass a null
        // client.
        return std::unique_ptr<App>(create_app_state(io, std::move(client)));
    });
    if (!result) {
        const std::string line = "GUI error: " + result.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
    return 0;
}

}  // namespace sondo
