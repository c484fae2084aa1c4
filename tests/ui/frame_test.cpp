// Whole frames of the window on Dear ImGui with no screen: the real widgets,
// layout and input handling, fed with synthetic mouse and keyboard input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "loopback_http_server.hpp"
#include "ui/app_state.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;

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
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(960, 600);
        io.DeltaTime = 1.0F / 60.0F;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        auto client = std::make_shared<LockedHttpClient>();
        client->client = build_shared_client();
        state = create_app_state(io, client);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);  // a frame needs a built atlas
    }

    void TearDown() override {
        state.reset();
        ImGui::DestroyContext();
    }

    void frame() {
        ImGui::NewFrame();
        state->update_frame(context);
        ImGui::Render();
    }

    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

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

    FakeGuiContext context;
    std::unique_ptr<AppState> state;
};

TEST_F(WindowFrames, StartsIdleWithTheDefaultHostAndFonts) {
    EXPECT_EQ(state->url_text, "sondo.dev");
    EXPECT_EQ(state->previous_url_text, "sondo.dev");
    EXPECT_TRUE(state->ssl_on);
    EXPECT_FALSE(state->post_on || state->redirect_on || state->all_on || state->loading);
    EXPECT_TRUE(state->result_text.empty());
    EXPECT_FALSE(state->result_receiver);
    EXPECT_TRUE(state->center_pending);
    ASSERT_NE(state->text_styles.heading, nullptr);
    EXPECT_FLOAT_EQ(state->text_styles.heading->FontSize, 18);
    EXPECT_FLOAT_EQ(state->text_styles.monospace->FontSize, 12);
    EXPECT_FLOAT_EQ(state->text_styles.small->FontSize, 11);
    // Installing again on the same context adds no fonts.
    const int fonts = ImGui::GetIO().Fonts->Fonts.Size;
    const TextStyles again = install_text_styles(ImGui::GetIO());
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, fonts);
    EXPECT_EQ(again.heading, state->text_styles.heading);
}

TEST_F(WindowFrames, PanelsStackTopBottomAndCentre) {
    frame();
    const ImRect top = window_rect("top_panel");
    const ImRect bottom = window_rect("bottom_panel");
    const ImRect central = window_rect("central_panel");
    EXPECT_EQ(top.Min.y, 0);
    EXPECT_EQ(top.GetHeight(), 60);
    EXPECT_EQ(top.GetWidth(), 960);
    EXPECT_EQ(bottom.Min.y, 570);
    EXPECT_EQ(bottom.GetHeight(), 30);
    EXPECT_EQ(central.Min.y, 60);
    EXPECT_EQ(central.Max.y, 570);
    // A window smaller than the panels still draws.
    ImGui::GetIO().DisplaySize = ImVec2(200, 50);
    frame();
    frame();
}

TEST_F(WindowFrames, CentresOnTheFirstFrameOnly) {
    context.geometry = {Rect{{0, 0}, {960, 600}}, Extent{1280, 800}};
    frame();
    frame();
    ASSERT_EQ(context.moves.size(), 1U);
    EXPECT_FLOAT_EQ(context.moves[0].x, 160);
    EXPECT_FLOAT_EQ(context.moves[0].y, 100);
    EXPECT_FALSE(state->center_pending);
}

TEST_F(WindowFrames, UnknownSizesOnTheFirstFrameMeanNoCentringEver) {
    frame();
    context.geometry = {Rect{{0, 0}, {960, 600}}, Extent{1280, 800}};  // known too late
    frame();
    EXPECT_TRUE(context.moves.empty());
    EXPECT_FALSE(state->center_pending);
}

TEST_F(WindowFrames, TypingIsNormalisedOnEveryEdit) {
    state->url_text = state->previous_url_text = "";
    state->ssl_on = false;
    frame();
    click(kUrlField);
    type("https:/");
    EXPECT_EQ(state->url_text, "https:/");
    EXPECT_FALSE(state->ssl_on);
    type("/");
    EXPECT_EQ(state->url_text, "");
    EXPECT_TRUE(state->ssl_on);
    type(" a.b ");  // blanks at either end go at once
    EXPECT_EQ(state->url_text, "a.b");
    type("c");  // the cursor stayed at the end
    EXPECT_EQ(state->url_text, "a.bc");
    EXPECT_EQ(state->previous_url_text, "a.bc");
    for (int i = 0; i < 5; ++i) frame();  // the field keeps what was stored
    EXPECT_EQ(state->url_text, "a.bc");
    type(" x");  // a blank typed at the end is gone before the next letter
    EXPECT_EQ(state->url_text, "a.bcx");
    EXPECT_TRUE(state->ssl_on);
}

TEST_F(WindowFrames, EnterWhileLoadingStartsNothing) {
    frame();
    state->loading = true;
    state->result_text = "Requesting...";
    click(kUrlField);
    press(ImGuiKey_Enter);
    EXPECT_FALSE(state->result_receiver);
    EXPECT_EQ(state->result_text, "Requesting...");
}

TEST_F(WindowFrames, TheMessageShowsInTheFrameThatTakesIt) {
    auto [sender, receiver] = make_channel<WorkerMessage>();
    state->loading = true;
    state->result_receiver = std::move(receiver);
    frame();
    EXPECT_GT(context.repaints, 0);  // keeps polling while loading
    sender.send(WorkerErrorText{"Error: All requests failed"});
    const int repaints = context.repaints;
    frame();
    EXPECT_EQ(state->result_text, "Error: All requests failed");
    EXPECT_FALSE(state->loading);
    EXPECT_FALSE(state->result_receiver);
    EXPECT_EQ(context.repaints, repaints);  // idle again: no more repaints
    frame();
    EXPECT_EQ(context.repaints, repaints);
}

TEST_F(WindowFrames, AMessageReplacesTheTextWhileTheUserIsInTheResultField) {
    state->result_text = "Requesting...";
    frame();
    click(ImVec2(480, 300));
    ASSERT_NE(ImGui::GetActiveID(), 0U);  // the result field has the keyboard
    auto [sender, receiver] = make_channel<WorkerMessage>();
    state->loading = true;
    state->result_receiver = std::move(receiver);
    sender.send(WorkerErrorText{"Error: All requests failed"});
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(state->result_text, "Error: All requests failed");
}

TEST_F(WindowFrames, TheResultAreaScrollsWhenTheTextIsTallerOrWider) {
    const auto scroll_area = [] {
        ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
        const std::string name = "central_panel/result_scroll_" + [&] {
            char id[16];
            std::snprintf(id, sizeof id, "%08X", central->GetID("result_scroll"));
            return std::string(id);
        }();
        return ImGui::FindWindowByName(name.c_str());
    };
    state->result_text = "short";
    frame();
    frame();
    ASSERT_NE(scroll_area(), nullptr);
    EXPECT_EQ(scroll_area()->ScrollMax.y, 0);
    EXPECT_EQ(scroll_area()->ScrollMax.x, 0);

    std::string tall;
    for (int i = 0; i < 300; ++i) tall += "line " + std::to_string(i) + "\n";
    state->result_text = tall;
    for (int i = 0; i < 3; ++i) frame();  // sizes settle a frame after the scroll bar comes
    EXPECT_GT(scroll_area()->ScrollMax.y, 0);
    EXPECT_EQ(scroll_area()->ScrollMax.x, 0);
    ImGui::SetScrollY(scroll_area(), scroll_area()->ScrollMax.y);
    frame();
    const float bottom = scroll_area()->Scroll.y;
    EXPECT_GT(bottom, 0);

    // Shorter text: the position is kept as far as the new text allows.
    state->result_text = tall.substr(0, tall.size() / 2);
    frame();
    frame();
    EXPECT_GT(scroll_area()->Scroll.y, 0);
    EXPECT_LE(scroll_area()->Scroll.y, scroll_area()->ScrollMax.y);
    EXPECT_LT(scroll_area()->Scroll.y, bottom);

    state->result_text = std::string(400, 'x');  // one line wider than the window
    frame();
    frame();
    EXPECT_GT(scroll_area()->ScrollMax.x, 0);
}

TEST_F(WindowFrames, EnterRunsABatchAndItsResultReplacesTheText) {
    test::LoopbackHttpServer server("hello from loopback");
    state->result_text = "typed by the user";
    frame();
    click(kUrlField);
    // Select all and type the target over it.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    press(ImGuiKey_A);
    io.KeyCtrl = false;
    type("http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    EXPECT_FALSE(state->ssl_on);
    EXPECT_EQ(state->url_text, "127.0.0.1:" + std::to_string(server.port()) + "/x");
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    io.KeysDown[ImGuiKey_Enter] = false;
    EXPECT_TRUE(state->loading);
    EXPECT_EQ(state->result_text, "Requesting...");
    ASSERT_TRUE(state->result_receiver);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (state->loading && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        frame();
    }
    EXPECT_FALSE(state->loading);
    EXPECT_TRUE(state->result_text.starts_with("Your requested address is: http://127.0.0.1:")) << state->result_text;
    EXPECT_NE(state->result_text.find("Responded status code: 200"), std::string::npos);
    EXPECT_TRUE(state->result_text.ends_with("hello from loopback")) << state->result_text;
}

}  // namespace
}  // namespace sondo
