#pragma once
// The window system for the benchmarks that time what the user sees: an Xvfb
// server of their own, and a watcher on a second connection that sees every
// top-level window mapped and every drawing the server has done (DAMAGE on
// the root window reports drawing into any window), and types and clicks
// through XTest as a keyboard and mouse would.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// An Xvfb server on a free display number, stopped with the object.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                         "1280x900x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        std::string num;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') num += c;
        ::close(fds[0]);
        if (!num.empty()) display_ = ":" + num;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// What the watcher saw.
struct XSeen {
    enum Kind { kNothing, kMapped, kDrawn } kind = kNothing;
    Window window = 0;  // the top-level window mapped, or the one drawn into
    XRectangle area{};  // drawn: the area, in root coordinates
    Clock::time_point at;
};

class XWatch {
public:
    explicit XWatch(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_) return;
        int major = 0, minor = 0, ev = 0, err = 0;
        if (!XDamageQueryExtension(dpy_, &damageEvent_, &err) ||
            !XTestQueryExtension(dpy_, &ev, &err, &major, &minor)) {
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
            return;
        }
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
        XSync(dpy_, False);
    }
    ~XWatch() {
        if (!dpy_) return;
        XDamageDestroy(dpy_, damage_);
        XCloseDisplay(dpy_);
    }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;
    bool Ok() const { return dpy_ != nullptr; }
    ::Display* Dpy() const { return dpy_; }

    // The next thing seen before the deadline.
    XSeen Next(Clock::time_point deadline) {
        while (true) {
            while (XPending(dpy_) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
                const auto now = Clock::now();
                if (e.type == MapNotify && e.xmap.event == root_) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(dpy_, e.xmap.window, &a))
                        rects_[e.xmap.window] = {static_cast<short>(a.x), static_cast<short>(a.y),
                                                 static_cast<unsigned short>(a.width),
                                                 static_cast<unsigned short>(a.height)};
                    return {XSeen::kMapped, e.xmap.window, rects_[e.xmap.window], now};
                }
                if (e.type == ConfigureNotify && e.xconfigure.event == root_) {
                    // Only mapped windows can be drawn into.
                    auto it = rects_.find(e.xconfigure.window);
                    if (it != rects_.end())
                        it->second = {static_cast<short>(e.xconfigure.x), static_cast<short>(e.xconfigure.y),
                                      static_cast<unsigned short>(e.xconfigure.width),
                                      static_cast<unsigned short>(e.xconfigure.height)};
                } else if (e.type == UnmapNotify && e.xunmap.event == root_) {
                    rects_.erase(e.xunmap.window);
                } else if (e.type == damageEvent_ + XDamageNotify) {
                    const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                    return {XSeen::kDrawn, WindowAt(d->area), d->area, now};
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return {};
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
            if (p.revents & POLLIN) XEventsQueued(dpy_, QueuedAfterReading);
        }
    }

    std::string Title(Window w) const {
        char* name = nullptr;
        std::string t;
        if (XFetchName(dpy_, w, &name) && name) t = name;
        if (name) XFree(name);
        return t;
    }
    std::optional<XRectangle> Rect(Window w) const {
        auto it = rects_.find(w);
        if (it == rects_.end()) return std::nullopt;
        return it->second;
    }

    void Click(int x, int y) {
        XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XFlush(dpy_);
    }
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, CurrentTime);
        XFlush(dpy_);
    }
    void Focus(Window w) {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XFlush(dpy_);
    }

private:
    Window WindowAt(const XRectangle& r) const {
        for (const auto& [w, b] : rects_)
            if (r.x >= b.x && r.y >= b.y && r.x < b.x + b.width && r.y < b.y + b.height) return w;
        return 0;
    }
    ::Display* dpy_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    std::map<Window, XRectangle> rects_;
};

}  // namespace bench

// Xlib's macros that clash with Qt's names; the functions above are defined.
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef None
#undef Bool
#undef Status
#undef Unsorted
#undef FontChange
#undef CursorShape
#undef GrayScale
