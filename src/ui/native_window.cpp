/*
 * Runs one GLFW window with Dear ImGui drawn through OpenGL 3, from start-up to teardown, on the
 * calling thread. WindowStack brings the layers up in order and its destructor takes them down, so
 * an early return or an exception needs no cleanup of its own. The event loop then alternates
 * between fetching input and rendering a frame, and sleeps when nothing is due. During a frame the
 * app reaches the window only through GlfwContext, whose repaint flag the loop reads after each
 * frame. GLFW's error text is kept in one static string, which start-up failures append to their
 * message.
 */
#include "ui/native_window.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

namespace sondo {

namespace {

// GLFW reports errors through a callback; the last one explains a failure.
std::string& last_glfw_error() {
    static std::string text;
    return text;
}

// Each error overwrites the one before. GLFW owns the description, so it is copied into a string
// here.
void on_glfw_error(int code, const char* description) {
    last_glfw_error() =
        std::string(description ? description : "unknown error") + " (GLFW error " + std::to_string(code) + ")";
}

std::string glfw_failure(const char* what) {
    return last_glfw_error().empty() ? std::string(what) : std::string(what) + ": " + last_glfw_error();
}

// Inputs are followed by a few frames so ImGui can settle hover and focus
// changes that show one frame late.
constexpr int kFramesAfterInput = 3;

class GlfwContext final : public GuiContext {
public:
    explicit GlfwContext(GLFWwindow* window) : window_(window) {}

    // The outer rectangle is the inner area grown by the frame. An inner area of 800x600 at (100,
    // 130) with a frame of 1 left, 30 top, 1 right and 1 bottom gives a corner at (99, 100) and a
    // size of 802x631. A window without area sets no rectangle, and without a monitor or its video
    // mode the monitor size is not set either.
    WindowGeometry window_geometry() const override {
        WindowGeometry geometry;
        int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
        glfwGetWindowPos(window_, &x, &y);
        glfwGetWindowSize(window_, &width, &height);
        glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
        if (width > 0 && height > 0)
            geometry.outer_rect =
                Rect{{static_cast<float>(x - left), static_cast<float>(y - top)},
                     {static_cast<float>(width + left + right), static_cast<float>(height + top + bottom)}};
        if (GLFWmonitor* monitor = monitor_of_window(x + width / 2, y + height / 2))
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
                geometry.monitor_size = Extent{static_cast<float>(mode->width), static_cast<float>(mode->height)};
        return geometry;
    }

    void move_window(Point outer_top_left) override {
        int left = 0, top = 0;
        glfwGetWindowFrameSize(window_, &left, &top, nullptr, nullptr);
        // GLFW places the inner area; the frame sits around it.
        glfwSetWindowPos(window_, static_cast<int>(std::lround(outer_top_left.x)) + left,
                         static_cast<int>(std::lround(outer_top_left.y)) + top);
    }

    void request_repaint() override { repaint_requested_ = true; }

    // Reads and clears in one step, so a request counts once and the app has to ask again in every
    // frame it wants followed.
    bool take_repaint_request() { return std::exchange(repaint_requested_, false); }

private:
    // The monitor holding the window's centre, else the primary one.
    static GLFWmonitor* monitor_of_window(int centre_x, int centre_y) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count; ++i) {
            int mx = 0, my = 0;
            glfwGetMonitorPos(monitors[i], &mx, &my);
            const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
            // The right and bottom edges are exclusive, so a centre on the border of two adjoining
            // monitors matches just one of them.
            if (mode && centre_x >= mx && centre_x < mx + mode->width && centre_y >= my && centre_y < my + mode->height)
                return monitors[i];
        }
        return glfwGetPrimaryMonitor();
    }

    GLFWwindow* window_;
    bool repaint_requested_ = false;
};

// Both backends start their frame before ImGui::NewFrame, which uses the sizes and input they
// supply. The viewport takes the framebuffer size in pixels, which can differ from the window size
// on scaled displays.
void render_frame(GLFWwindow* window, App& app, GlfwContext& context) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    app.update_frame(context);
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

void run_event_loop(GLFWwindow* window, App& app, GlfwContext& context) {
    // Starting above zero draws the first frames without waiting for input.
    int settle = kFramesAfterInput;
    while (!glfwWindowShouldClose(window)) {
        if (settle > 0) {
            glfwPollEvents();
            --settle;
        } else {
            glfwWaitEvents();  // idle: nothing is drawn until input comes
            // The frame drawn right after waking counts as one of the three, so two polled frames
            // follow before the loop waits again.
            settle = kFramesAfterInput - 1;
        }
        render_frame(window, app, context);
        if (context.take_repaint_request()) settle = kFramesAfterInput;
    }
}

// Everything the window stands on, made step by step and torn down in
// reverse, once, whichever step failed or threw.
class WindowStack {
public:
    WindowStack() = default;
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;
    ~WindowStack() {
        // The backends go first because they need the ImGui context, and the OpenGL one also needs
        // the window's GL context to free its objects. Each flag guards its own step, so a layer
        // that never came up is skipped.
        if (opengl_backend_) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
        if (imgui_) ImGui::DestroyContext();
        if (window_ != nullptr) glfwDestroyWindow(window_);
        if (glfw_) glfwTerminate();
    }

    std::expected<void, std::string> open(const WindowSettings& settings) {
        // Drops text left by an earlier run, which would otherwise be blamed for a new failure.
        last_glfw_error().clear();
        glfwSetErrorCallback(on_glfw_error);
        glfw_ = glfwInit() == GLFW_TRUE;
        if (!glfw_) return std::unexpected(glfw_failure("cannot open a window"));
        if (!open_window(settings)) return std::unexpected(glfw_failure("cannot create the window"));
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        imgui_ = true;
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // the window keeps no state between runs
        io.LogFilename = nullptr;
        ImGui::StyleColorsDark();
        // Passing true lets the backend install its own GLFW input callbacks on the window.
        glfw_backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
        // GLSL 1.30 is the shader version that belongs to OpenGL 3.0, the context version asked
        // for in open_window.
        opengl_backend_ = ImGui_ImplOpenGL3_Init("#version 130");
        if (!opengl_backend_) return std::unexpected("cannot set up OpenGL 3 drawing");
        return {};
    }

    GLFWwindow* window() const { return window_; }

private:
    bool open_window(const WindowSettings& settings) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window_ =
            glfwCreateWindow(static_cast<int>(settings.inner_size.width), static_cast<int>(settings.inner_size.height),
                             settings.title.c_str(), nullptr, nullptr);
        if (window_ == nullptr) return false;
        glfwSetWindowSizeLimits(window_, static_cast<int>(settings.min_inner_size.width),
                                static_cast<int>(settings.min_inner_size.height), GLFW_DONT_CARE, GLFW_DONT_CARE);
        if (!settings.icon.rgba.empty()) {
            GLFWimage image{settings.icon.width, settings.icon.height,
                            const_cast<unsigned char*>(settings.icon.rgba.data())};  // GLFW copies it
            glfwSetWindowIcon(window_, 1, &image);
        }
        // The swap interval and the OpenGL backend's set-up act on the current context, so this
        // comes before both. With an interval of 1, buffer swaps wait for the display, which paces
        // the loop while it polls.
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(1);
        return true;
    }

    bool glfw_ = false;
    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    bool glfw_backend_ = false;
    bool opengl_backend_ = false;
};

}  // namespace

std::expected<void, std::string> run_native_window(const WindowSettings& settings, const AppCreator& create_app) {
    WindowStack stack;
    if (auto opened = stack.open(settings); !opened) return opened;
    GlfwContext context(stack.window());
    // Declared after the stack: the app is gone before ImGui and the window.
    const std::unique_ptr<App> app = create_app(ImGui::GetIO());
    run_event_loop(stack.window(), *app, context);
    return {};
}

}  // namespace sondo
