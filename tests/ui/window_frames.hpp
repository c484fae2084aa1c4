/*
 * Drives the application state through real Dear ImGui frames in memory and plays the user's part
 * by writing to the input state. SetUp builds the ImGui context, the HTTP client and the state,
 * and each input helper then runs the frames that its input needs. Finished batches enter through
 * a channel, as they would from the worker. Window moves and repaint requests end up in a fake
 * context, where a test can read them.
 */
#pragma once

// The window's frames on Dear ImGui with no screen, and the input a user
// gives them: the fixture the frame tests share.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "http_client/client_builders.hpp"
#include "ui/app_state.hpp"

namespace sondo::test {

class FakeGuiContext final : public GuiContext {
public:
    WindowGeometry geometry;
    std::vector<Point> moves;
    int repaints = 0;

    WindowGeometry window_geometry() const override { return geometry; }
    void move_window(Point outer_top_left) override { moves.push_back(outer_top_left); }
    void request_repaint() override { ++repaints; }
};

class WindowFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // No settings file, so window layout is neither loaded nor saved and one test cannot
        // affect the next.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(960, 600);
        // A fixed step keeps ImGui's own timing independent of the speed of the machine.
        io.DeltaTime = 1.0F / 60.0F;
        // Maps each key to itself, so the tests can index KeysDown by ImGuiKey.
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        auto client = std::make_shared<LockedHttpClient>();
        client->client = build_shared_client({}).value();
        state = create_app_state(io, client);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);  // a frame needs a built atlas
    }

    void TearDown() override {
        // The state was created with the context's io, so it goes before the context does.
        state.reset();
        ImGui::DestroyContext();
    }

    void frame() {
        ImGui::NewFrame();
        state->update_frame(context);
        ImGui::Render();
    }

    // Press and release need a frame each, since a normal ImGui button acts on the release. The
    // mouse stays where it was afterwards.
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

    // Goes byte by byte, so it suits ASCII only: a longer UTF-8 character would arrive as several
    // wrong ones.
    void type(std::string_view text) {
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            frame();
        }
    }

    void press(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    }

    static ImRect window_rect(const char* name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        EXPECT_NE(window, nullptr) << name;
        return window ? window->Rect() : ImRect();
    }

    static inline const ImVec2 kUrlField{200, 30};

    // A finished batch as the worker sends it, taken in the next frame.
    void deliver(std::vector<InspectionOutcome> outcomes) {
        auto [sender, receiver] = make_channel<WorkerMessage>();
        // The flag and the receiver are set together, as in a running request, and the message is
        // queued before the frame that reads it.
        state->loading = true;
        state->result_receiver = std::move(receiver);
        sender.send(WorkerResults{std::move(outcomes)});
        frame();
    }

public:
    static InspectionOutcome response(const std::string& target, std::uint16_t status, const std::string& body) {
        RequestOptions options;
        options.url = target;
        InspectionResult result;
        result.status_code = status;
        result.status_text = make_status_text(status);
        result.requested_url = result.final_url = "https://" + target;
        result.body = body;
        return InspectionOutcome{options, result};
    }

    static InspectionOutcome failure(const std::string& target, const std::string& message,
                                     FailureKind kind = FailureKind::other) {
        RequestOptions options;
        options.url = target;
        return InspectionOutcome{options, std::unexpected(InspectionError{.kind = kind, .cause = message})};
    }

protected:
    // A child area of the central panel by its name, or null.
    static ImGuiWindow* central_child(const char* child) {
        ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
        char name[64];
        // Rebuilds the name Dear ImGui gives a child window, with the id hashed in the parent. The
        // central panel must have been drawn before, as its pointer is used unchecked.
        std::snprintf(name, sizeof name, "central_panel/%s_%08X", child, central->GetID(child));
        return ImGui::FindWindowByName(name);
    }

    static ImGuiID form_id(const char* label) { return ImGui::FindWindowByName("top_panel")->GetID(label); }

    FakeGuiContext context;
    std::unique_ptr<AppState> state;
};

}  // namespace sondo::test
