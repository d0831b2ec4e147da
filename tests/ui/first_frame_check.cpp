// The real program on a private X server with a real window manager (openbox): every frame of
// the start-up dialog and of the main window, grabbed every 16 ms from the moment each is on the
// screen, shows its own background, never a black inside; and the fixed-size main window asks
// for a fixed size (its size hints' minimum equals their maximum), so the window manager offers
// no maximise.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/program_driver.h"

namespace {

using namespace ks_drive;

constexpr int kFrameMs = 16;
// The start-up dialog's frames grabbed before the check lets the program go on.
constexpr int kStartupFramesWanted = 5;
constexpr const char* kStartupTitle = "Kestrelon Product Information";

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    std::string value;
    if (reply)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

// The viewable windows of process pid, anywhere in the tree (the window manager reparents them
// into its frames).
void WindowsOf(xcb_connection_t* c, xcb_window_t parent, xcb_atom_t pidAtom, pid_t pid,
               std::vector<xcb_window_t>* out) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        std::string value = Property(c, children[i], pidAtom, XCB_ATOM_CARDINAL);
        bool mine = value.size() == 4 && *reinterpret_cast<const uint32_t*>(value.data()) == static_cast<uint32_t>(pid);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (mine && viewable)
            out->push_back(children[i]);
        else if (!mine)
            WindowsOf(c, children[i], pidAtom, pid, out);
    }
    std::free(tree);
}

// The share of a window's pixels that are black, as the screen shows them now; -1 when the
// window cannot be read.
double BlackShare(xcb_connection_t* c, xcb_window_t window, int* width, int* height) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return -1;
    *width = geometry->width;
    *height = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(*width),
                      static_cast<uint16_t>(*height), ~0u),
        nullptr);
    if (!image)
        return -1;
    const uint8_t* data = xcb_get_image_data(image);
    int length = xcb_get_image_data_length(image);
    long black = 0, all = 0;
    for (int i = 0; i + 3 < length; i += 4, ++all)
        black += data[i] < 16 && data[i + 1] < 16 && data[i + 2] < 16;
    std::free(image);
    return all ? static_cast<double>(black) / all : -1;
}

struct Seen {
    std::string title;
    int frames = 0;
    int blackFrames = 0; // frames more than half black
    double worst = 0;
    int width = 0, height = 0;
    bool fixedHints = false;
    std::string hints;
    bool actionsKnown = false, maximisable = false; // the window manager's _NET_WM_ALLOWED_ACTIONS
};

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(FirstFrame, StartupDialogAndMainWindowPaintTheirBackgroundFromTheFirstFrame) {
    if (!OnPath("Xvfb") || !OnPath("openbox"))
        GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/setup.sh installs both)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    std::filesystem::path work = std::filesystem::temp_directory_path() /
                                 ("ks-first-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);

    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("HOME", work.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.Name().c_str(), nullptr), xcb_disconnect);
    xcb_connection_t* c = connection.get();
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The window manager is there once it owns the screen's selection.
    xcb_atom_t wmSelection = Atom(c, "WM_S0");
    ASSERT_TRUE(WaitUntil(
        [&] {
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, wmSelection), nullptr);
            bool owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            return owned;
        },
        10000))
        << "openbox did not start";

    xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    xcb_atom_t nameAtom = Atom(c, "_NET_WM_NAME");
    xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    xcb_atom_t allowedAtom = Atom(c, "_NET_WM_ALLOWED_ACTIONS");
    std::vector<xcb_atom_t> maximise = {Atom(c, "_NET_WM_ACTION_MAXIMIZE_HORZ"),
                                        Atom(c, "_NET_WM_ACTION_MAXIMIZE_VERT")};
    std::map<xcb_window_t, Seen> seen;
    std::string errors;
    // The start-up dialog is up only while the main window is built, which a busy machine can let
    // pass between two grabs: the program holds it up until the check has grabbed a few of its
    // frames and says so with this file.
    std::filesystem::path startupSeen = work / "startup-seen";
    {
        Program program;
        Launch launch;
        launch.program = KS_PROGRAM;
        launch.directory = work.string();
        launch.env = {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "HOME=" + work.string(),
                      "XDG_CONFIG_HOME=" + (work / "config").string(), "XDG_DATA_HOME=" + (work / "data").string(),
                      "XDG_STATE_HOME=" + (work / "state").string(), "KSDRIVES=C=" + work.string(),
                      "KESTRELON_DATABASE=off", "KESTRELON_HOLD_STARTUP_UNTIL=" + startupSeen.string()};
        launch.drop = {"WAYLAND_DISPLAY"};
        ASSERT_TRUE(program.Start(launch));
        xcb_window_t mainWindow = XCB_WINDOW_NONE;
        double mainSince = 0;
        double end = MonotonicMs() + 30000;
        while (MonotonicMs() < end) {
            double next = MonotonicMs() + kFrameMs;
            std::vector<xcb_window_t> windows;
            WindowsOf(c, root, pidAtom, program.Pid(), &windows);
            for (xcb_window_t window : windows) {
                Seen& s = seen[window];
                if (s.title.empty()) {
                    s.title = Property(c, window, nameAtom, utf8);
                    // WM_NORMAL_HINTS: flags, x, y, width, height, min width and height, max width
                    // and height, ... as 32-bit numbers; flag 16 a minimum size, 32 a maximum.
                    std::string raw = Property(c, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
                    if (raw.size() >= 9 * 4) {
                        const uint32_t* h = reinterpret_cast<const uint32_t*>(raw.data());
                        s.fixedHints = (h[0] & 16) && (h[0] & 32) && h[5] == h[7] && h[6] == h[8];
                        s.hints = "flags " + std::to_string(h[0]) + ", min " + std::to_string(h[5]) + "x" +
                                  std::to_string(h[6]) + ", max " + std::to_string(h[7]) + "x" +
                                  std::to_string(h[8]);
                    }
                }
                int width = 0, height = 0;
                double share = BlackShare(c, window, &width, &height);
                if (share < 0)
                    continue;
                ++s.frames;
                s.width = width;
                s.height = height;
                s.worst = std::max(s.worst, share);
                if (share > 0.5)
                    ++s.blackFrames;
                if (s.title == kStartupTitle && s.frames == kStartupFramesWanted)
                    std::ofstream(startupSeen) << "seen\n";
                if (s.title != kStartupTitle && width > 400 && mainSince == 0) {
                    mainSince = MonotonicMs();
                    mainWindow = window;
                }
            }
            // The main window for a second is enough.
            if (mainSince > 0 && MonotonicMs() - mainSince > 1000)
                break;
            double wait = next - MonotonicMs();
            if (wait > 0)
                usleep(static_cast<useconds_t>(wait * 1000));
        }
        // What the window manager lets the user do with the main window.
        if (mainWindow != XCB_WINDOW_NONE) {
            std::string actions = Property(c, mainWindow, allowedAtom, XCB_ATOM_ATOM);
            Seen& s = seen[mainWindow];
            s.actionsKnown = !actions.empty();
            for (size_t i = 0; i + 4 <= actions.size(); i += 4)
                for (xcb_atom_t atom : maximise)
                    s.maximisable = s.maximisable || *reinterpret_cast<const uint32_t*>(actions.data() + i) == atom;
        }
        bool closed = CloseMainWindow(display.Name(), program.Pid());
        if (!closed || !program.WaitExit(20000))
            program.Kill();
        errors = program.Err();
    }
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);

    const Seen* startup = nullptr;
    const Seen* main = nullptr;
    for (const auto& [window, s] : seen) {
        if (s.title == kStartupTitle)
            startup = &s;
        else if (!main || s.width * s.height > main->width * main->height)
            main = &s;
    }
    ASSERT_TRUE(main) << "the main window was never on the screen; stderr: " << errors;
    ASSERT_TRUE(startup) << "the start-up dialog was never on the screen, though the program holds it until "
                            "the check has seen it; stderr: "
                         << errors;
    for (const Seen* s : {startup, main}) {
        SCOPED_TRACE(s->title);
        EXPECT_GT(s->frames, 0);
        EXPECT_EQ(s->blackFrames, 0) << s->blackFrames << " of " << s->frames << " frames were mostly black (worst "
                                     << s->worst * 100 << " % black)";
    }
    EXPECT_TRUE(main->fixedHints) << "the main window's size hints: " << main->hints;
    EXPECT_TRUE(main->actionsKnown) << "the window manager gave the main window no allowed actions";
    EXPECT_FALSE(main->maximisable) << "the window manager offers to maximise the main window";
}

} // namespace
