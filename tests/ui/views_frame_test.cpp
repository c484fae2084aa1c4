// The views of one result and the list mode, frame by frame with no screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <GLFW/glfw3.h>
#include <nlohmann/json.hpp>

#include "loopback_http_server.hpp"
#ifndef _WIN32
#include "open_file_limit.hpp"
#endif
#include "report/json_document.hpp"
#include "report/text_report.hpp"
#include "ui/result_summary.hpp"
#include "window_frames.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;
using test::WindowFrames;

// A two-hop chain over TLS: a redirect on a new connection, then the page on
// the same one, with a repeated header and a certificate.
InspectionOutcome traced_chain() {
    // The response supplies the final result and the trace is filled in by hand. The options are
    // left alone here, since deliver_untraced turns record_trace on before the batch is sent.
    InspectionOutcome outcome = WindowFrames::response("a.example/old", 200, "the page");
    outcome.result->headers["content-type"] = "text/html; charset=utf-8";
    HopTrace first;
    first.method = "GET";
    first.url = "https://a.example/old";
    first.status_code = 301;
    first.http_version = "2";
    first.remote_address = "127.0.0.1";
    first.remote_port = 443;
    first.new_connection = true;
    // Points from the start of the hop, so the five phases last 1000, 2000, 6000, 6000 and 1000
    // us. The total of 16000 and the second hop's 8000 make the 24 ms of the whole trace, and the
    // waterfall test relies on that sum.
    first.timings = {
        .name_lookup_us = 1000, .connect_us = 3000, .tls_us = 9000, .first_byte_us = 15000, .total_us = 16000};
    first.headers = {{"set-cookie", "a=1"}, {"location", "/new"}, {"set-cookie", "b=2"}};
    // The dates are set from the current clock, so the certificate is valid whenever the test
    // runs.
    ServerCertificate certificate{
        .subject = "CN=a.example",
        .alt_names = {"DNS:a.example", "DNS:www.a.example"},
        .issuer = "CN=Test CA",
        .not_before =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::days(60),
        .not_after =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::days(10) + 1h};
    first.tls =
        TlsSession{.version = "TLSv1.3", .cipher = "TLS_AES_128_GCM_SHA256", .alpn = "h2", .certificate = certificate};
    first.warnings = {"certificate expires in 10 days"};
    // A copy, so the second hop keeps the method, address and TLS session of the first. Whatever
    // must differ has to be overwritten below.
    HopTrace second = first;
    second.url = "https://a.example/new";
    second.status_code = 200;
    second.new_connection = false;
    second.certificate_shown_by = 1;
    // Assigning the whole struct clears the lookup, connect and TLS points copied from the first
    // hop. That leaves only waiting and receiving, as on a reused connection.
    second.timings = {.first_byte_us = 6000, .total_us = 8000};
    second.headers = {{"content-type", "text/html; charset=utf-8"}};
    second.warnings = {};
    outcome.trace.hops = {first, second};
    outcome.trace.http_version = "2";
    outcome.trace.elapsed = 24ms;
    return outcome;
}

class ViewFrames : public WindowFrames {
protected:
    // Frames until the list is done; with `print`, the frame times while the
    // table filled (a figure, never asserted).
    static void run_list(ViewFrames& self, bool print = false) {
        using ms = std::chrono::duration<double, std::milli>;
        std::chrono::steady_clock::duration slowest{};
        std::chrono::steady_clock::duration all{};
        std::vector<double> times;
        // The limit keeps a stuck list from hanging the test run. The loop then just ends, and the
        // callers' checks of the rows or the closing note fail instead.
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (self.state->list.running && std::chrono::steady_clock::now() < deadline) {
            const auto start = std::chrono::steady_clock::now();
            self.frame();
            const auto took = std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took);
            all += took;
            times.push_back(ms(took).count());
            // Leaves time for other threads between frames. It comes after the measurement, so the
            // pause is not part of any frame time.
            std::this_thread::sleep_for(2ms);
        }
        if (!print || times.empty()) return;
        // The median and the percentile are read by index and need sorted times. With 200 frames
        // they are entries 100 and 190. Both indexes stay inside the vector because an empty one
        // has already returned.
        std::sort(times.begin(), times.end());
        std::printf(
            "list of %zu URLs: %zu frames while the table filled, %.2f ms mean, %.2f ms median, "
            "%.2f ms 95th percentile, %.2f ms slowest\n",
            self.state->list.total, times.size(), ms(all).count() / static_cast<double>(times.size()),
            times[times.size() / 2], times[times.size() * 95 / 100], ms(slowest).count());
    }

    // Holds Ctrl and the key for one frame and lets both go in the next, so a second call counts
    // as a new key press. GLFW codes index KeysDown directly, and ImGuiKey values work too because
    // SetUp maps each of them to itself.
    void ctrl(int glfw_key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        io.KeysDown[glfw_key] = true;
        frame();
        io.KeysDown[glfw_key] = false;
        io.KeyCtrl = false;
        frame();
    }

    // The batch as the worker sends it after a run without Trace ticked.
    void deliver_untraced(std::vector<InspectionOutcome> outcomes) {
        // The outcomes carry a recorded trace, while the flag on the state marks it as wanted by
        // the views alone. Both have to be set before deliver, which runs the frame that takes the
        // batch.
        for (auto& outcome : outcomes) outcome.options.record_trace = true;
        state->trace_for_views_only = true;
        deliver(std::move(outcomes));
    }
};

TEST_F(ViewFrames, TheWholeFormFitsTheSmallestWindowIdleAndLoading) {
    // Both states are measured because the form may not outgrow the window in either. The width of
    // 960 is the display width set in SetUp.
    for (const bool loading : {false, true}) {
        state->loading = loading;
        // Dear ImGui sizes some items from what it measured a frame earlier, so the second frame
        // is the one to measure.
        frame();
        frame();
        const ImGuiWindow* top = ImGui::FindWindowByName("top_panel");
        ASSERT_NE(top, nullptr);
        // The last switch ("List") ends inside the window, its padding kept.
        EXPECT_LE(top->DC.CursorMaxPos.x + top->WindowPadding.x, 960) << loading;
    }
    state->loading = false;
}

TEST_F(ViewFrames, TheViewsHaveTheTraceAndTheReportAndJsonStayAsWithoutIt) {
    frame();
    const InspectionOutcome chain = traced_chain();
    deliver_untraced({chain});
    ASSERT_TRUE(state->shown);
    EXPECT_EQ(state->result_text, format_report(*chain.result));
    // The expected document comes from the same chain with record_trace off and its hops removed,
    // as a run without a trace would have left it.
    InspectionOutcome untraced = chain;
    untraced.options.record_trace = false;
    untraced.trace.hops.clear();
    EXPECT_EQ(batch_json(*state->shown), json_document({untraced}) + "\n");
    EXPECT_EQ(batch_json(*state->shown).find("\"trace\""), std::string::npos);
    // The trace is still there for the views, even though the JSON above leaves it out.
    EXPECT_EQ(view_trace(*state->shown, 0).hops.size(), 2U);
    // The history keeps the views' trace too.
    EXPECT_EQ(view_trace(*state->history.entries().front(), 0).hops.size(), 2U);
}

TEST_F(ViewFrames, CtrlDigitsPickTheViewsAndTheWaterfallFollowsTheTimings) {
    frame();
    deliver_untraced({traced_chain()});
    frame();
    EXPECT_EQ(state->views.selected, ResultViewKind::report);
    // The digit is compared with the enum's own value, so the order of ResultViewKind and the
    // order of the shortcuts must stay the same: Ctrl+1 is value 0, Ctrl+6 is value 5. Reordering
    // one without the other breaks this loop.
    for (int digit = 0; digit < 6; ++digit) {
        ctrl(GLFW_KEY_1 + digit);
        EXPECT_EQ(static_cast<int>(state->views.selected), digit);
        // Still pending after the two frames of ctrl would mean the choice is applied again in a
        // later frame.
        EXPECT_FALSE(state->views.select_pending);
    }
    ctrl(GLFW_KEY_2);
    ASSERT_EQ(state->views.selected, ResultViewKind::timing);
    // A reference to what the last frame drew, so its contents change with each new frame. The
    // checks on it are done before the display is resized.
    const auto& drawn = state->views.drawn_waterfall;
    ASSERT_EQ(drawn.size(), 2U);
    ASSERT_EQ(drawn[0].size(), 5U);  // lookup, connect, TLS, waiting, receiving
    ASSERT_EQ(drawn[1].size(), 2U);  // reused: waiting and receiving
    // One scale across the hops: every segment's width is its duration times it,
    // and the bar ends where the waterfall does.
    const float width = state->views.waterfall_width;
    ASSERT_GT(width, 50);
    // The two hops take 16000 + 8000 = 24000 us together. With a width of 600 points that gives
    // 0.025 points per us, and the 1000 us lookup is 25 points wide.
    const double scale = width / 24000.0;
    const std::int64_t durations[] = {1000, 2000, 6000, 6000, 1000, 6000, 2000};
    // Both the index and the end run on from one hop into the next, so the second hop has to start
    // exactly where the first one stopped.
    std::size_t k = 0;
    float end = 0;
    for (const auto& hop : drawn)
        for (const auto& segment : hop) {
            EXPECT_EQ(segment.duration_us, durations[k]) << k;
            EXPECT_NEAR(segment.width, durations[k] * scale, 0.01) << k;
            EXPECT_NEAR(segment.start, end, 0.01) << k;
            end = segment.start + segment.width;
            ++k;
        }
    EXPECT_NEAR(end, width, 0.01);
    // Hovering a segment still draws (its tooltip); resizing keeps the view.
    ImGuiIO& io = ImGui::GetIO();
    // The new size takes effect only in the frames that follow, and the recorded width is that of
    // the latest drawing.
    io.DisplaySize = ImVec2(1600, 1000);
    frame();
    frame();
    EXPECT_EQ(state->views.selected, ResultViewKind::timing);
    EXPECT_GT(state->views.waterfall_width, width);
    io.DisplaySize = ImVec2(960, 600);
    frame();
}

TEST_F(ViewFrames, HeadersTlsBodyAndJsonDrawFromTheSameResult) {
    frame();
    InspectionOutcome chain = traced_chain();
    // Large enough for the body view to shorten it at first, which the size comparison below
    // depends on.
    chain.result->body = std::string(300 * 1024, 'x');
    deliver_untraced({chain});
    // The filter matches both set-cookie headers of the first hop and nothing in the second, so
    // the view is drawn with a hop that has no matching header.
    state->views.header_filter = "cookie";
    ctrl(GLFW_KEY_3);
    EXPECT_EQ(state->views.selected, ResultViewKind::headers);
    ctrl(GLFW_KEY_4);
    EXPECT_EQ(state->views.selected, ResultViewKind::tls);
    ctrl(GLFW_KEY_5);
    EXPECT_EQ(state->views.selected, ResultViewKind::body);
    // Cut at first, whole at the person's word.
    EXPECT_LT(state->views.body_text.size(), chain.result->body.size());
    // Set directly instead of through the view's control. The next frame rebuilds body_text from
    // the whole body.
    state->views.body_whole = true;
    frame();
    EXPECT_EQ(state->views.body_text, state->shown->outcomes.front().result->body);
    ctrl(GLFW_KEY_6);
    // The expected text comes from the shown outcome itself, with record_trace on, not from a copy
    // stripped of its trace as in the batch_json test.
    EXPECT_EQ(state->views.json_text, json_document({state->shown->outcomes.front()}) + "\n");
    // "Copy" is the view's first item.
    ImGui::SetClipboardText("");
    const ImGuiWindow* view = ImGui::FindWindowByName("central_panel");
    ASSERT_NE(view, nullptr);
    ImGuiWindow* child = nullptr;
    // Dear ImGui names a child window after its parent, a slash, its own name and an id. The
    // search therefore goes by the parent and a part of the name, and needs no knowledge of which
    // view is open.
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->ParentWindow == view && std::string_view(window->Name).find("/view_") != std::string_view::npos)
            child = window;
    ASSERT_NE(child, nullptr);
    // The offset lands inside the first item, so this depends on "Copy" staying at the top left of
    // the view.
    click(ImVec2(child->Pos.x + 20, child->Pos.y + 10));
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), state->views.json_text);
}

TEST_F(ViewFrames, AFailedHandshakeShowsInTheTlsViewWithoutHops) {
    frame();
    // The outcome holds an error instead of a result and its trace has no hops, so the views must
    // draw without reading either.
    deliver_untraced({failure("a.example", "certificate has expired", FailureKind::certificate)});
    ctrl(GLFW_KEY_4);
    EXPECT_EQ(state->views.selected, ResultViewKind::tls);
    ctrl(GLFW_KEY_2);
    EXPECT_TRUE(state->views.drawn_waterfall.empty());
}

// A listener that takes connections and never answers: a request to it
// runs until it is cancelled.
class SilentServer {
public:
    // Port 0 lets the system choose a free one. Nothing here calls accept: the system completes
    // the connection from the listen queue, so the client connects, sends its request and waits.
    SilentServer() : listener_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {}
    std::uint16_t port() const { return listener_.local_endpoint().port(); }

private:
    // Must stay above the acceptor. Members are built in this order and destroyed in reverse, and
    // the acceptor needs its context for its whole life.
    asio::io_context io_;
    asio::ip::tcp::acceptor listener_;
};

TEST_F(ViewFrames, EscapeAndCancelStopARunningRequestAtOnce) {
    SilentServer silent;
    state->url_text = "127.0.0.1:" + std::to_string(silent.port()) + "/";
    // The request has to be plain HTTP, so that it waits for an answer and not for a TLS
    // handshake.
    state->ssl_on = false;
    frame();
    ctrl(ImGuiKey_Enter);  // Ctrl+Enter runs from anywhere
    ASSERT_TRUE(state->loading);
    press(ImGuiKey_Escape);
    EXPECT_FALSE(state->loading);
    // The receiver goes along with the loading flag, so a late message from the cancelled run has
    // no way into the state.
    EXPECT_FALSE(state->result_receiver);
    EXPECT_EQ(state->result_text, kRequestCancelled);
    EXPECT_FALSE(state->shown);
    // The button does the same.
    ctrl(ImGuiKey_Enter);
    ASSERT_TRUE(state->loading);
    frame();
    const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
    // The offset from the panel's corner falls on the cancel button, which is there only while the
    // request is loading.
    click(ImVec2(central->Pos.x + 30, central->Pos.y + 18));
    EXPECT_FALSE(state->loading);
    EXPECT_EQ(state->result_text, kRequestCancelled);
}

// Builds table rows from short specs. A code of 0 makes the row a failure, with "refused" as its
// badge and a size of -1 for no body.
std::vector<ListRow> rows_of(
    std::initializer_list<std::tuple<std::size_t, std::uint16_t, std::int64_t, const char*>> specs) {
    std::vector<ListRow> rows;
    for (const auto& [position, code, time, url] : specs) {
        ListRow row;
        row.position = position;
        row.status_code = code;
        row.badge = code ? std::to_string(code) : "refused";
        row.failure = code ? "" : "refused";
        row.time_us = time;
        row.url = url;
        row.size = code ? 10 : -1;
        rows.push_back(row);
    }
    return rows;
}

TEST(ListTable, SortsByAnyColumnAndFilters) {
    const auto rows = rows_of({{1, 200, 300, "http://c.example/"},
                               {2, 0, 900, "http://a.example/"},
                               {3, 404, 100, "http://b.example/"},
                               {4, 200, 100, "http://d.example/x"}});
    // Sorting moves these indexes and leaves the rows alone. Each call starts from the order the
    // one before it left, so ties must be settled by list position and not by the incoming order.
    std::vector<std::size_t> order{0, 1, 2, 3};
    sort_rows(order, rows, ListColumn::time, false);
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 3, 0, 1}));  // ties in list order
    // Only the times are reversed: rows 2 and 3, both at 100, still stand in list order.
    sort_rows(order, rows, ListColumn::time, true);
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 0, 2, 3}));
    sort_rows(order, rows, ListColumn::badge, false);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 3, 2, 1}));  // failures after every code
    sort_rows(order, rows, ListColumn::url, false);
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 2, 0, 3}));
    sort_rows(order, rows, ListColumn::position, false);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
    // The filter looks at the badge as well as the URL, ignores case and returns row indexes, not
    // places in the order.
    EXPECT_EQ(filtered_rows(rows, order, "REFUSED"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(filtered_rows(rows, order, "404"), (std::vector<std::size_t>{2}));
    EXPECT_EQ(filtered_rows(rows, order, "example/x"), (std::vector<std::size_t>{3}));
    EXPECT_EQ(filtered_rows(rows, order, "").size(), 4U);
    std::int64_t slowest = 0;
    // Three bins over 0 to 300 us are 100 wide. A time on an edge goes to the upper bin, so both
    // 100s land in the second, while the slowest, 300, stays in the last one.
    const auto bins = latency_histogram(rows, 3, slowest);
    EXPECT_EQ(slowest, 300);  // of the responses; the failure has no latency
    EXPECT_EQ(bins, (std::vector<float>{0, 2, 1}));
    // Spaces and the carriage return are trimmed, and the blank line and the note starting with #
    // give no target.
    EXPECT_EQ(list_targets(" a.example \r\n\n# note\nhttps://b.example/\n"),
              (std::vector<std::string>{"a.example", "https://b.example/"}));
}

// Saves the list as HAR and reads the document back.
nlohmann::json saved_har(ListState& list) {
    const std::string path = testing::TempDir() + "sondo-list-test.har";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. Text that is not valid JSON makes the parse below throw, which fails the test too.
    EXPECT_TRUE(save_list(list, path, ListSaveForm::har));
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return nlohmann::json::parse(text);
}

// Each URL ends in its own number, counted from 0, so a row can be traced back to its place in the
// list.
std::string list_of(std::uint16_t port, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i) + "\n";
    return text;
}

TEST_F(ViewFrames, AListFillsTheTableOpensARowAndSavesJsonLines) {
    test::LoopbackHttpServer server("listed");
    state->list_mode = true;
    state->list.targets_text = list_of(server.port(), 20);
    state->list.bound = 5;
    frame();
    ctrl(ImGuiKey_Enter);
    ASSERT_TRUE(state->list.running);
    EXPECT_EQ(state->list.total, 20U);
    run_list(*this);
    ASSERT_EQ(state->list.rows.size(), 20U);
    EXPECT_EQ(state->list.counts.success, 20U);
    EXPECT_EQ(state->list.note, "Done: 20 URLs.");
    frame();
    EXPECT_EQ(state->list.shown_rows.size(), 20U);
    // Matches one URL of the twenty: "/17" has a 1 between the slash and the 7.
    state->list.filter = "/7";
    // The filter was written straight into the state, so the shown rows have to be marked stale by
    // hand or the next frame would keep the old ones.
    state->list.order_stale = true;
    frame();
    EXPECT_EQ(state->list.shown_rows.size(), 1U);
    state->list.filter.clear();
    state->list.order_stale = true;
    frame();

    // A click on a row opens its views, with the trace the table leaves out.
    const ImGuiTable* table = nullptr;
    // The map can hold empty slots, for which TryGetMapData returns null. The columns of the table
    // found are then indexed by ListColumn, so the two orders must agree.
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i)) table = t;
    ASSERT_NE(table, nullptr);
    // A click on the "Time" header sorts by it, a second one the other way.
    const ImGuiTableColumn& time = table->Columns[static_cast<int>(ListColumn::time)];
    const ImVec2 time_header((time.MinX + time.MaxX) / 2, table->OuterRect.Min.y + 6);
    // Reads the times through shown_rows at the moment of the call, so each call sees the latest
    // sort.
    const auto times = [this] {
        std::vector<std::int64_t> shown;
        for (const std::size_t i : state->list.shown_rows) shown.push_back(state->list.rows[i].time_us);
        return shown;
    };
    click(time_header);
    frame();
    EXPECT_EQ(state->list.sort_column, ListColumn::time);
    EXPECT_FALSE(state->list.sort_descending);
    const std::vector<std::int64_t> rising = times();
    EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end()));
    click(time_header);
    frame();
    EXPECT_TRUE(state->list.sort_descending);
    const std::vector<std::int64_t> falling = times();
    // Sorted when read backwards means never rising when read forwards, so equal times are
    // allowed.
    EXPECT_TRUE(std::is_sorted(falling.rbegin(), falling.rend()));
    // An index into the rows, not a place on screen. It is taken after the descending sort and
    // before the click, which should open this same row.
    const std::size_t slowest = state->list.shown_rows.front();

    // Skips the header, about one frame height, and goes a little way into the first row beneath
    // it.
    const float first_row_y = table->OuterRect.Min.y + ImGui::GetFrameHeight() + 6;
    click(ImVec2(table->OuterRect.Min.x + 200, first_row_y));
    ASSERT_TRUE(state->list.opened);
    EXPECT_EQ(*state->list.opened, slowest);
    ASSERT_TRUE(state->shown);
    // Compared by position because rows are kept as they arrive, so the index of a row need not be
    // its place in the list.
    EXPECT_EQ(state->shown->outcomes.front().position, state->list.rows[*state->list.opened].position);
    EXPECT_FALSE(view_trace(*state->shown, 0).hops.empty());
    EXPECT_EQ(state->result_text, format_report(*state->shown->outcomes.front().result));
    ctrl(GLFW_KEY_2);
    EXPECT_EQ(state->views.drawn_waterfall.size(), 1U);

    // Saved in list order, one console JSON line each.
    const std::string path = testing::TempDir() + "sondo-list-test.jsonl";
    // The table is still sorted by falling time here, so the file has to get its order from the
    // positions and not from what is shown.
    ASSERT_TRUE(save_list(state->list, path, ListSaveForm::json_lines));
    std::ifstream file(path);
    std::string line;
    std::size_t position = 0;
    while (std::getline(file, line)) {
        ++position;
        // The comma ends the number. Without it, a search for index 1 would also match index 10.
        EXPECT_NE(line.find("\"index\":" + std::to_string(position) + ","), std::string::npos) << line;
        EXPECT_EQ(line.find("\"trace\""), std::string::npos);
    }
    EXPECT_EQ(position, 20U);
    std::remove(path.c_str());

    // As HAR: one page per URL in list order, its hop an entry of that page.
    const nlohmann::json har = saved_har(state->list);
    ASSERT_EQ(har["log"]["pages"].size(), 20U);
    ASSERT_EQ(har["log"]["entries"].size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
        const nlohmann::json& page = har["log"]["pages"][i];
        const nlohmann::json& entry = har["log"]["entries"][i];
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + std::to_string(i);
        EXPECT_EQ(page["title"], url);
        EXPECT_EQ(entry["pageref"], page["id"]);
        EXPECT_EQ(entry["request"]["url"], url);
        EXPECT_EQ(entry["response"]["status"], 200);
        EXPECT_EQ(entry["response"]["content"]["text"], "listed");
    }
    // A search backwards from place 0 can match only at the start, so this tests the beginning of
    // the note and leaves the path open.
    EXPECT_EQ(state->list.note.rfind("Saved 20 pages as HAR to ", 0), 0U) << state->list.note;
    // The table and JSON Lines still go without the trace the archive used.
    EXPECT_TRUE(state->list.outcomes.front().trace.hops.empty());
    EXPECT_FALSE(state->list.traces.front().hops.empty());
}

TEST(ListSave, HarHasAnEntryForEveryHopAndOneForAFailure) {
    // Laid out as the list keeps a run: the trace beside each outcome.
    ListState list;
    InspectionOutcome chain = traced_chain();
    InspectionOutcome refused =
        WindowFrames::failure("127.0.0.1:1", "Connection refused", FailureKind::connect_refused);
    chain.position = 1;
    refused.position = 2;
    // The failure goes in first although its position is 2, so the saved order comes out right
    // only if it follows the positions.
    for (InspectionOutcome* outcome : {&refused, &chain}) {
        // The three vectors run in parallel: one index means the same target in each. The trace is
        // moved out first and then reset, and the row is made before the outcome itself is moved
        // away.
        list.traces.push_back(std::move(outcome->trace));
        outcome->trace = {};
        list.rows.push_back(list_row(*outcome));
        list.outcomes.push_back(std::move(*outcome));
    }
    const nlohmann::json har = saved_har(list);
    const nlohmann::json& pages = har["log"]["pages"];
    const nlohmann::json& entries = har["log"]["entries"];
    ASSERT_EQ(pages.size(), 2U);
    // Two entries for the hops of the chain and one for the failure, which has no hop of its own.
    ASSERT_EQ(entries.size(), 3U);
    // In list order: the chain's two hops, then the failure that never got an answer.
    EXPECT_EQ(entries[0]["request"]["url"], "https://a.example/old");
    EXPECT_EQ(entries[0]["response"]["status"], 301);
    EXPECT_EQ(entries[1]["request"]["url"], "https://a.example/new");
    EXPECT_EQ(entries[1]["response"]["content"]["text"], "the page");
    EXPECT_EQ(entries[0]["pageref"], pages[0]["id"]);
    EXPECT_EQ(entries[1]["pageref"], pages[0]["id"]);
    EXPECT_EQ(entries[2]["pageref"], pages[1]["id"]);
    // No status line ever came, so the entry has a status of 0 instead of being left out.
    EXPECT_EQ(entries[2]["response"]["status"], 0);
}

TEST(ListSave, PickingAFormMatchesThePathsExtension) {
    // Only the extension of the other form is exchanged. An unknown extension stays as typed, and
    // so does ".jsonl", where the whole name would otherwise be taken for an extension.
    const std::tuple<const char*, ListSaveForm, const char*> cases[] = {
        {"sondo-list.jsonl", ListSaveForm::har, "sondo-list.har"},
        {"/tmp/run.har", ListSaveForm::json_lines, "/tmp/run.jsonl"},
        {"run.har", ListSaveForm::har, "run.har"},
        {"run.txt", ListSaveForm::har, "run.txt"},
        {".jsonl", ListSaveForm::har, ".jsonl"},
    };
    for (const auto& [path, form, expected] : cases) EXPECT_EQ(path_for_form(path, form), expected) << path;
}

#ifndef _WIN32
TEST_F(ViewFrames, AListKeepsNoMoreAtOnceThanTheOpenFilesAllow) {
    test::LoopbackHttpServer server("listed");
    state->list_mode = true;
    state->list.targets_text = list_of(server.port(), 40);
    state->list.bound = 1000;
    frame();
    {
        test::OpenFileLimit few(256);  // only while the run starts and sets its bound
        // The bound is worked out when the run starts, so the lower limit has to be in force
        // during these frames.
        ctrl(ImGuiKey_Enter);
    }
    ASSERT_TRUE(state->list.running);
    EXPECT_EQ(state->list.bound, 37);  // (256 - 32) / 6
    const std::string lowered =
        "Warning: concurrency lowered from 1000 to 37 to stay within the limit of 256 open files";
    EXPECT_EQ(state->list.note, lowered);
    run_list(*this);
    // The warning from the start is kept and follows the closing words, so it can still be read
    // once the list is done.
    EXPECT_EQ(state->list.note, "Done: 40 URLs. " + lowered);
}
#endif

TEST_F(ViewFrames, EscapeStopsAListAndKeepsWhatCame) {
    // No request to this server can finish, so the count in the note is certain to be 0, however
    // slow the machine is.
    SilentServer silent;
    state->list_mode = true;
    state->list.targets_text = list_of(silent.port(), 5);
    frame();
    ctrl(ImGuiKey_Enter);
    ASSERT_TRUE(state->list.running);
    press(ImGuiKey_Escape);
    EXPECT_FALSE(state->list.running);
    EXPECT_EQ(state->list.note, "Cancelled after 0 of 5.");
}

// Not a check of speed: prints the frame times while a 1,000-URL list fills
// the table.
TEST_F(ViewFrames, FrameTimeWhileAThousandUrlListFills) {
    test::LoopbackHttpServer server("listed");
    state->list_mode = true;
    state->list.targets_text = list_of(server.port(), 1000);
    state->list.bound = 20;
    frame();
    ctrl(ImGuiKey_Enter);
    ASSERT_TRUE(state->list.running);
    run_list(*this, true);
    // Also catches a run that hit the time limit of run_list, which returns without an error of
    // its own.
    EXPECT_EQ(state->list.rows.size(), 1000U);
}

}  // namespace
}  // namespace sondo
