// A window manager for the X11 checks that maps each window a while after it was asked to, as a
// desktop's window manager does (it decorates and places the window first). Prints "ready" once it
// manages the screen; ends when the X server goes or it is killed.
// usage: slow_wm [DELAY-MS]
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

// Each entry gets the same delay on arrival, so the deque stays sorted by due time and looking at
// its front is enough.
struct PendingMap {
    xcb_window_t window;
    Clock::time_point due;
};

// Grants the request as asked. XCB wants the values packed without gaps in ascending order of
// their mask bits, so the add calls must keep this order. A request for width and height alone
// gives mask 4 | 8 = 12, with the width in values[0] and the height in values[1].
void Configure(xcb_connection_t* c, const xcb_configure_request_event_t* e) {
    uint32_t values[7];
    uint16_t mask = 0;
    int n = 0;
    auto add = [&](uint16_t bit, uint32_t value) {
        if (e->value_mask & bit) {
            mask |= bit;
            values[n++] = value;
        }
    };
    add(XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(e->x));
    add(XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(e->y));
    add(XCB_CONFIG_WINDOW_WIDTH, e->width);
    add(XCB_CONFIG_WINDOW_HEIGHT, e->height);
    add(XCB_CONFIG_WINDOW_BORDER_WIDTH, e->border_width);
    add(XCB_CONFIG_WINDOW_SIBLING, e->sibling);
    add(XCB_CONFIG_WINDOW_STACK_MODE, e->stack_mode);
    xcb_configure_window(c, e->window, mask, values);
}

} // namespace

int main(int argc, char** argv) {
    int delayMs = argc > 1 ? std::atoi(argv[1]) : 300;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "slow_wm: cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The X server lets one client at a time select substructure redirection on the root, so an
    // error on this checked request means that the place is taken.
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::fprintf(stderr, "slow_wm: another window manager runs\n");
        return 1;
    }
    // Printed after the server has granted the redirection, and flushed because a pipe would
    // otherwise hold the line back from a waiting reader.
    std::printf("ready\n");
    std::fflush(stdout);
    std::deque<PendingMap> pending;
    for (;;) {
        // With nothing pending, -1 sleeps until the server sends something; otherwise the sleep
        // ends when the oldest window is due.
        int timeout = -1;
        if (!pending.empty()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
            timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, timeout);
        // Empties the whole queue, since one read of the socket can bring in several events and
        // poll would not report those already read.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event sent by another client; it is masked off so that both
            // sorts match.
            switch (event->response_type & 0x7F) {
            case XCB_MAP_REQUEST: {
                auto* e = reinterpret_cast<xcb_map_request_event_t*>(event);
                pending.push_back({e->window, Clock::now() + std::chrono::milliseconds(delayMs)});
                break;
            }
            case XCB_CONFIGURE_REQUEST:
                Configure(c, reinterpret_cast<xcb_configure_request_event_t*>(event));
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 0;
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            xcb_map_window(c, pending.front().window);
            pending.pop_front();
        }
        // XCB buffers requests, so without this the maps and configures could sit unsent while
        // poll sleeps.
        xcb_flush(c);
    }
}
