// Whole frames of the window on Dear ImGui with no screen: the real widgets,
// layout and input handling, fed with synthetic mouse and keyboard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include "http_client/client_builders.hpp"
#include "loopback_http_server.hpp"
#include "report/json_document.hpp"
#include "report/text_report.hpp"
#include "report/trace_text.hpp"
#include "ui/app_state.hpp"
#include "ui/large_body.hpp"
#include "ui/request_form.hpp"
#include "ui/result_view.hpp"
#include "ui/status_badge.hpp"
#include "window_frames.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;
using test::WindowFrames;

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

TEST_F(WindowFrames, TheBadgeAndTheHistoryNameTheKindOfARealFailure) {
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);  // room for the history column
    frame();
    testing::internal::CaptureStderr();  // the worker's "Request failed: " line
    ImGuiIO& io = ImGui::GetIO();
    click(kUrlField);
    io.KeyCtrl = true;
    press(ImGuiKey_A);
    io.KeyCtrl = false;
    type("127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/");
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    io.KeysDown[ImGuiKey_Enter] = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (state->loading && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        frame();
    }
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(state->loading);
    ASSERT_TRUE(state->shown);
    const InspectionOutcome& outcome = state->shown->outcomes.front();
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().kind, FailureKind::connect_refused) << outcome.result.error().message();
    EXPECT_EQ(badge_text(outcome), "refused");
    // The history row draws the same badge for its batch.
    ASSERT_EQ(state->history.entries().size(), 1U);
    EXPECT_EQ(badge_text(state->history.entries().front()->outcomes.front()), "refused");
    frame();
    ASSERT_NE(central_child("history"), nullptr);
}

TEST_F(WindowFrames, FailuresAreListedInThePaneBelowTheLineTheyAlwaysHad) {
    frame();
    deliver({failure("user:secret@127.0.0.1:9", "error sending request: Connection refused")});
    EXPECT_EQ(state->result_text,
              "Error: All requests failed\nRequest failed for http://user:***@127.0.0.1:9: error sending request: "
              "Connection refused");
    ASSERT_TRUE(state->shown);
    EXPECT_EQ(state->history.entries().size(), 1U);
    frame();  // the summary row of a failure draws with its grey badge
}

TEST_F(WindowFrames, BadgeColourFollowsTheStatusClass) {
    struct Case {
        InspectionOutcome outcome;
        StatusClass status;
        ImU32 colour;
        std::string text;
    };
    const Case cases[] = {
        {response("a.example", 200, ""), StatusClass::success, IM_COL32(46, 160, 67, 255), "200"},
        {response("a.example", 301, ""), StatusClass::redirect, IM_COL32(56, 110, 210, 255), "301"},
        {response("a.example", 404, ""), StatusClass::client_error, IM_COL32(214, 150, 0, 255), "404"},
        {response("a.example", 503, ""), StatusClass::server_error, IM_COL32(205, 50, 50, 255), "503"},
        {response("a.example", 101, ""), StatusClass::other, IM_COL32(120, 120, 120, 255), "101"},
        {failure("a.example", "refused"), StatusClass::failure, IM_COL32(120, 120, 120, 255), "failed"},
        {failure("a.example", "timed out", FailureKind::time_limit), StatusClass::failure, IM_COL32(120, 120, 120, 255),
         "timeout"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status_class(c.outcome), c.status) << c.text;
        EXPECT_EQ(badge_colour(c.status), c.colour) << c.text;
        EXPECT_EQ(badge_text(c.outcome), c.text);
    }
    // Drawn: the summary area holds a rectangle filled with each colour.
    frame();
    std::vector<InspectionOutcome> outcomes;
    for (const Case& c : cases) outcomes.push_back(c.outcome);
    deliver(outcomes);
    frame();
    const ImGuiWindow* summary = central_child("summary");
    ASSERT_NE(summary, nullptr);
    for (const Case& c : cases) {
        bool found = false;
        for (const ImDrawVert& vertex : summary->DrawList->VtxBuffer) found = found || vertex.col == c.colour;
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(WindowFrames, CopyJsonPutsTheConsoleDocumentOnTheClipboard) {
    frame();
    const std::vector<InspectionOutcome> outcomes = {response("a.example/x", 200, "hi"),
                                                     failure("u:pw@b.example", "refused")};
    deliver(outcomes);
    frame();
    ImGui::SetClipboardText("");
    const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
    // The toolbar starts the summary area: "Copy JSON" is its first button.
    click(ImVec2(central->Pos.x + 40, central->Pos.y + 18));
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), json_document(outcomes) + "\n");
    EXPECT_EQ(std::string(ImGui::GetClipboardText()).find("pw"), std::string::npos);
}

TEST_F(WindowFrames, HistoryKeepsAHundredNewestFirstAndAClickShowsOneAgain) {
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);  // room for the side column
    frame();
    deliver({response("first.example", 200, "one")});
    const std::string first_text = state->result_text;
    deliver({response("second.example", 404, "two")});
    deliver({failure("third.example", "refused")});
    frame();
    ASSERT_EQ(state->history.entries().size(), 3U);
    EXPECT_EQ(state->history.entries()[0]->outcomes[0].options.url, "third.example");
    EXPECT_EQ(state->history.entries()[2]->outcomes[0].options.url, "first.example");

    const ImGuiWindow* column = central_child("history");
    ASSERT_NE(column, nullptr);
    EXPECT_GT(column->Pos.x, 900);
    EXPECT_LE(column->Rect().Max.x, 1280);
    // Rows under the title and separator: the third row is the first batch.
    state->result_text = "edited";
    const float row = ImGui::GetTextLineHeight() + 2 + ImGui::GetStyle().ItemSpacing.y;
    const float first_row_y = column->Pos.y + ImGui::GetStyle().WindowPadding.y +
                              ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y + 1;
    click(ImVec2(column->Pos.x + 150, first_row_y + 2.5F * row));
    EXPECT_EQ(state->shown, state->history.entries()[2]);
    EXPECT_EQ(state->result_text, first_text);

    for (int i = 0; i < 100; ++i) deliver({response("n" + std::to_string(i) + ".example", 200, "")});
    ASSERT_EQ(state->history.entries().size(), 100U);
    EXPECT_EQ(state->history.entries().front()->outcomes[0].options.url, "n99.example");
    EXPECT_EQ(state->history.entries().back()->outcomes[0].options.url, "n0.example");
}

TEST_F(WindowFrames, AtTheMinimumSizeTheHistoryOpensFromAButton) {
    frame();
    deliver({response("first.example", 200, "one")});
    deliver({response("second.example", 200, "two")});
    frame();
    const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
    EXPECT_EQ(central_child("history"), nullptr);
    // Every item of the form ends inside the 960 points.
    const ImGuiWindow* top = ImGui::FindWindowByName("top_panel");
    EXPECT_LE(top->DC.CursorMaxPos.x, 960);
    // "History" right of "Copy JSON" opens the list; its second row is the first batch.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float copy_width = ImGui::CalcTextSize("Copy JSON").x + style.FramePadding.x * 2;
    click(ImVec2(central->Pos.x + style.WindowPadding.x + copy_width + style.ItemSpacing.x + 20, central->Pos.y + 18));
    frame();
    const ImGuiWindow* popup = GImGui->NavWindow;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Flags & ImGuiWindowFlags_Popup);
    const float row = ImGui::GetTextLineHeight() + 2 + style.ItemSpacing.y;
    click(ImVec2(popup->Pos.x + 100, popup->Pos.y + style.WindowPadding.y + 1.5F * row));
    EXPECT_EQ(state->shown, state->history.entries()[1]);
    EXPECT_TRUE(state->result_text.ends_with("one"));
}

TEST_F(WindowFrames, TabWalksTheFormWithAVisibleFocusAndSpaceToggles) {
    frame();
    ImGuiIO& io = ImGui::GetIO();
    press(ImGuiKey_Tab);
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), form_id("##url"));  // typing goes to the field
    const char* order[] = {"SSL", "Post", "Redirect", "All", "Trace", "###request"};
    for (const char* label : order) {
        press(ImGuiKey_Tab);
        EXPECT_EQ(GImGui->NavId, form_id(label)) << label;
        EXPECT_FALSE(GImGui->NavDisableHighlight) << label;  // the focus frame shows
        EXPECT_EQ(ImGui::GetActiveID(), 0U) << label;
    }
    press(ImGuiKey_Tab);  // round to the field
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), form_id("##url"));
    io.KeyShift = true;
    press(ImGuiKey_Tab);  // back to the button
    press(ImGuiKey_Tab);
    EXPECT_EQ(GImGui->NavId, form_id("Trace"));
    press(ImGuiKey_Tab);
    io.KeyShift = false;
    EXPECT_EQ(GImGui->NavId, form_id("All"));
    EXPECT_FALSE(state->all_on);
    press(ImGuiKey_Space);
    EXPECT_TRUE(state->all_on);
    press(ImGuiKey_Space);
    EXPECT_FALSE(state->all_on);
    EXPECT_FALSE(state->loading);  // nothing was requested on the way
}

TEST_F(WindowFrames, TraceBoxAfterAllAsksForTheTraceAndEachReportShowsIt) {
    frame();
    press(ImGuiKey_Tab);
    frame();
    for (int i = 0; i < 4; ++i) press(ImGuiKey_Tab);
    ASSERT_EQ(GImGui->NavId, form_id("All"));
    const ImRect all = GImGui->NavWindow->NavRectRel[0];
    press(ImGuiKey_Tab);
    ASSERT_EQ(GImGui->NavId, form_id("Trace"));
    const ImRect trace = GImGui->NavWindow->NavRectRel[0];
    // On the row, right of "All", and inside the narrowest window.
    EXPECT_GT(trace.Min.x, all.Max.x);
    EXPECT_FLOAT_EQ(trace.GetCenter().y, all.GetCenter().y);
    EXPECT_LE(GImGui->NavWindow->Pos.x + trace.Max.x, 960);
    EXPECT_FALSE(state->trace_on);
    EXPECT_FALSE(build_requests(*state).front().record_trace);
    press(ImGuiKey_Space);
    EXPECT_TRUE(state->trace_on);
    EXPECT_TRUE(build_requests(*state).front().record_trace);

    // A traced batch: the report, then the console's trace section.
    InspectionOutcome traced = response("a.example/x", 301, "moved");
    traced.options.record_trace = true;
    HopTrace hop;
    hop.method = "GET";
    hop.url = "https://a.example/x";
    hop.status_code = 301;
    hop.http_version = "2";
    hop.headers = {{"location", "/y"}};
    traced.trace.hops = {hop};
    deliver({traced});
    EXPECT_EQ(state->result_text, format_report(*traced.result) + "\n\n" + format_trace(traced.trace));
    EXPECT_NE(state->result_text.find("\nHop 1\n  method               GET\n"), std::string::npos);
    EXPECT_NE(state->result_text.find("  header               location: /y\n"), std::string::npos);
    frame();  // and its summary row draws
}

TEST_F(WindowFrames, CtrlLTakesTheKeyboardToTheFieldAndEscapeLeavesTheResultArea) {
    state->result_text = "some text";
    frame();
    click(ImVec2(480, 300));
    const ImGuiID result_field = ImGui::GetActiveID();
    ASSERT_NE(result_field, 0U);
    press(ImGuiKey_Escape);
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    EXPECT_EQ(GImGui->NavWindow, nullptr);
    press(ImGuiKey_Tab);  // Tab starts from the form again
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), form_id("##url"));

    click(ImVec2(480, 300));
    ASSERT_EQ(ImGui::GetActiveID(), result_field);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[GLFW_KEY_L] = true;
    frame();
    io.KeysDown[GLFW_KEY_L] = false;
    io.KeyCtrl = false;
    frame();
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), form_id("##url"));
    type("x");  // typed into the field (over the selection, if it was all selected)
    EXPECT_TRUE(state->url_text.ends_with("x")) << state->url_text;
}

TEST_F(WindowFrames, ABodyOverTheLimitIsShownCutWithALineAndShowAllShowsTheWhole) {
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);  // the side column: "Show all" follows "Copy JSON"
    frame();
    const std::string whole_a(kShownBodyLimit, 'a');
    deliver({response("fits.example", 200, whole_a)});
    EXPECT_FALSE(state->result_cut);
    EXPECT_EQ(state->result_text, compose_outcomes_text(state->shown->outcomes));
    EXPECT_EQ(state->result_text.find("[Body cut"), std::string::npos);

    // One byte over, with a character across the limit: the cut goes before it.
    const std::string body = std::string(kShownBodyLimit - 1, 'a') + "\u00e9b";
    const std::vector<InspectionOutcome> outcomes = {response("big.example", 200, body),
                                                     failure("c.example", "refused")};
    deliver(outcomes);
    ASSERT_TRUE(state->result_cut);
    InspectionResult cut = *outcomes[0].result;
    cut.body.resize(kShownBodyLimit - 1);
    EXPECT_EQ(state->result_text, format_report(cut) +
                                      "\n[Body cut after 1048575 of 1048578 bytes: \"Show all\" shows all of it]" +
                                      "\n\n" + failure_line(outcomes[1]));
    frame();

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
    const float copy_json = ImGui::CalcTextSize("Copy JSON").x + style.FramePadding.x * 2;
    const float show_all = ImGui::CalcTextSize("Show all").x + style.FramePadding.x * 2;
    const float toolbar_x = central->Pos.x + style.WindowPadding.x;
    const std::string whole = compose_outcomes_text(outcomes);
    ImGui::SetClipboardText("");
    click(
        ImVec2(toolbar_x + copy_json + style.ItemSpacing.x + show_all + style.ItemSpacing.x + 10, central->Pos.y + 18));
    EXPECT_TRUE(std::string(ImGui::GetClipboardText()) == whole) << "\"Copy all\" copied something else";
    click(ImVec2(toolbar_x + copy_json + style.ItemSpacing.x + 10, central->Pos.y + 18));
    EXPECT_FALSE(state->result_cut);
    EXPECT_TRUE(state->result_text == whole) << "\"Show all\" did not show the whole text";
}

TEST_F(WindowFrames, TheHistoryKeepsLargeBodiesWholeOnlyForTheNewestBatch) {
    frame();
    const std::string body(kShownBodyLimit + 10, 'z');
    deliver({response("big.example", 200, body)});
    ASSERT_EQ(state->history.entries().front(), state->shown);
    EXPECT_EQ(state->shown->outcomes[0].result->body.size(), body.size());
    deliver({response("small.example", 200, "small")});
    const auto& kept = state->history.entries()[1];
    EXPECT_EQ(kept->outcomes[0].result->body.size(), kShownBodyLimit);
    EXPECT_EQ(kept->time, state->history.entries()[1]->time);

    show_batch(*state, kept);
    frame();
    EXPECT_FALSE(state->result_cut);  // nothing more to show
    EXPECT_TRUE(
        state->result_text.ends_with("\n[Body cut after 1048576 of 1048586 bytes: the history kept no more of it]"));
    show_all(*state);
    EXPECT_TRUE(state->result_text.ends_with("the history kept no more of it]"));
    // Cut once, the entry is not cut again when more batches come.
    deliver({response("third.example", 200, "")});
    EXPECT_EQ(state->history.entries()[2], kept);
}

TEST_F(WindowFrames, TheResultTextIsMeasuredOncePerChange) {
    state->result_text = "one\ntwo";
    frame();
    const std::uint64_t measures = state->result_layout.measures;
    EXPECT_EQ(state->result_layout.lines, 2U);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(state->result_layout.measures, measures);
    deliver({response("a.example", 200, "x")});
    frame();
    frame();
    EXPECT_EQ(state->result_layout.measures, measures + 1);
    // An edit in the field is measured too: a new line widens nothing but adds one.
    const std::size_t lines = state->result_layout.lines;
    click(ImVec2(480, 400));
    ASSERT_NE(ImGui::GetActiveID(), 0U);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    press(ImGuiKey_End);
    io.KeyCtrl = false;
    press(ImGuiKey_Enter);
    EXPECT_EQ(state->result_layout.lines, lines + 1);
}

// Not a check of speed: prints the time a frame takes while a 100 MB body is
// shown, cut and then whole.
TEST_F(WindowFrames, FrameTimeWithAHundredMegabyteBody) {
    using ms = std::chrono::duration<double, std::milli>;
    const auto time_frames = [this](int frames, const char* what) {
        std::chrono::steady_clock::duration slowest{};
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            const auto frame_start = std::chrono::steady_clock::now();
            frame();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - frame_start);
        }
        std::printf("frame with a 100 MB body, %s: %.2f ms mean, %.2f ms slowest over %d frames\n", what,
                    ms(std::chrono::steady_clock::now() - start).count() / frames, ms(slowest).count(), frames);
    };
    frame();
    std::vector<InspectionOutcome> outcomes;
    outcomes.push_back(response("big.example", 200, std::string(100'000'000, 'a') + "\nend"));
    auto start = std::chrono::steady_clock::now();  // the body is made before: only the window's work counts
    deliver(std::move(outcomes));
    std::printf("frame with a 100 MB body, first (takes the batch): %.1f ms\n",
                ms(std::chrono::steady_clock::now() - start).count());
    time_frames(20, "cut");
    start = std::chrono::steady_clock::now();
    show_all(*state);
    frame();
    std::printf("frame with a 100 MB body, first after \"Show all\": %.1f ms\n",
                ms(std::chrono::steady_clock::now() - start).count());
    time_frames(5, "shown whole");
}

}  // namespace
}  // namespace sondo
