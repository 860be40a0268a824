// A command-line X11 drag source: drops files on a window through XDND, as a file manager does.
//
//   xdnd_drop --window WID [--x X --y Y] [--seconds S] FILE...
//
// X and Y are relative to the window's top-left corner (default: its centre). S bounds the
// whole exchange, up to the target's XdndFinished (default: 30). The files are
// offered as a text/uri-list in the order given. Exit status: 0 when the target reports the
// drop accepted, 1 when it refuses or fails it, 2 on bad usage, 3 on a timeout or X error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

// Plays the source side of a drag with no pointer grab: main checks the arguments and the target,
// creates a small window that is never mapped to stand for the source, and hands a DragState to
// RunDrag. RunDrag takes a server timestamp, owns the selection, sends the enter and position
// messages, then lets one event loop decide what comes next. Requests for the data are answered
// from that loop, so it must keep turning until the target's last message. One deadline, fixed at
// the start of RunDrag, bounds each wait.
enum : int {
    EXIT_ACCEPTED = 0,
    EXIT_REFUSED = 1,
    EXIT_USAGE = 2,
    EXIT_TIMEOUT = 3,
};

const long XDND_VERSION = 5;
// On a loaded machine Wine took more than ten seconds to answer the drop of a replay whose
// body is hundreds of megabytes.
const int DEFAULT_SECONDS = 30;
// Keeps the wait in range: 3600 seconds is 3600000 ms, which fits the int that poll takes.
const int MAX_SECONDS = 3600;

struct DndAtoms {
    Atom aware;
    Atom selection;
    Atom enter;
    Atom position;
    Atom status;
    Atom drop;
    Atom finished;
    Atom leave;
    Atom actionCopy;
    Atom uriList;
    Atom targets;
};

// What the helpers share during one drag. main fills everything but `timestamp`, which RunDrag
// sets before it claims the selection; the same time then goes into the position and drop
// messages.
struct DragState {
    Display* display;
    Window source;
    Window target;
    Time timestamp;
    DndAtoms atoms;
    std::string uriList;
};

// False makes the server create a name it does not know yet, so a later comparison never runs
// against None.
static DndAtoms InternDndAtoms(Display* display) {
    DndAtoms atoms;
    atoms.aware = XInternAtom(display, "XdndAware", False);
    atoms.selection = XInternAtom(display, "XdndSelection", False);
    atoms.enter = XInternAtom(display, "XdndEnter", False);
    atoms.position = XInternAtom(display, "XdndPosition", False);
    atoms.status = XInternAtom(display, "XdndStatus", False);
    atoms.drop = XInternAtom(display, "XdndDrop", False);
    atoms.finished = XInternAtom(display, "XdndFinished", False);
    atoms.leave = XInternAtom(display, "XdndLeave", False);
    atoms.actionCopy = XInternAtom(display, "XdndActionCopy", False);
    atoms.uriList = XInternAtom(display, "text/uri-list", False);
    atoms.targets = XInternAtom(display, "TARGETS", False);
    return atoms;
}

static bool IsUnreservedUriByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || strchr("-._~/", byte) != nullptr;
}

// One "file://" URI per file, each line ending CR LF, every other byte percent-escaped.
static std::string BuildUriList(const std::vector<std::string>& paths) {
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (unsigned char byte : path) {
            if (IsUnreservedUriByte(byte)) {
                list += char(byte);
            } else {
                list += '%';
                list += HEX_DIGITS[byte >> 4];
                list += HEX_DIGITS[byte & 0xF];
            }
        }
        list += "\r\n";
    }
    return list;
}

// A file URI needs a path from the root, so a relative one is joined to the working directory.
// Nothing is normalised or looked up: "../a" in /tmp gives "/tmp/../a". If the directory cannot be
// read, the path stays as given.
static std::string AbsolutePath(const char* path) {
    if (path[0] == '/') {
        return path;
    }
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) {
        return path;
    }
    return std::string(directory) + "/" + path;
}

// The monotonic clock keeps a change of the wall clock from moving a deadline. 12 s and 345678901
// ns give 12345.
static long NowMs(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the next event, for at most until `deadlineMs`; false on timeout.
static bool NextEvent(Display* display, long deadlineMs, XEvent* event) {
    // poll may wake for a signal, or for bytes that make no whole event, so the queue is checked
    // again and the time left worked out afresh. XPending also flushes requests still waiting to
    // go out. An event already queued is returned even when the deadline has passed.
    while (!XPending(display)) {
        long left = deadlineMs - NowMs();
        if (left <= 0) {
            return false;
        }
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left));
    }
    XNextEvent(display, event);
    return true;
}

static void SendDndMessage(const DragState& drag, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = drag.display;
    event.xclient.window = drag.target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // Every XDND message from the source names its window first; the target sends its answers
    // there. Format 32 data are passed to Xlib as longs, whatever the size of a long.
    event.xclient.data.l[0] = long(drag.source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(drag.display, drag.target, False, NoEventMask, &event);
    XFlush(drag.display);
}

// Answers a request for the dragged data: the URI list, or the list of the one type offered.
static void AnswerSelectionRequest(const DragState& drag, const XSelectionRequestEvent& request) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion failed. It stays so for another selection or an
    // unknown target, so each request gets an answer and no requestor is left waiting.
    reply.xselection.property = None;
    // Old clients may leave the property out; the convention is then to use the target atom as its
    // name.
    Atom property = request.property != None ? request.property : request.target;
    if (request.selection == drag.atoms.selection && request.target == drag.atoms.uriList) {
        // The data must be on the requestor's window before the notify below goes out, since the
        // requestor reads the property on receiving it. Format 8 counts bytes, so the list's size
        // is passed without a terminator.
        XChangeProperty(
            drag.display, request.requestor, property, drag.atoms.uriList, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(drag.uriList.data()), int(drag.uriList.size()));
        reply.xselection.property = property;
    } else if (request.selection == drag.atoms.selection && request.target == drag.atoms.targets) {
        Atom offered[2] = {drag.atoms.targets, drag.atoms.uriList};
        XChangeProperty(drag.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    }
    XSendEvent(drag.display, request.requestor, False, NoEventMask, &reply);
    XFlush(drag.display);
}

// A server timestamp, from the PropertyNotify that a property change on our window causes.
static Time ServerTimestamp(Display* display, Window window, long deadlineMs) {
    Atom stamp = XInternAtom(display, "XDND_DROP_TIMESTAMP", False);
    // Writing no bytes still raises a PropertyNotify. The window must already have
    // PropertyChangeMask selected, as main does before RunDrag; otherwise this waits until the
    // deadline and gives CurrentTime, which the caller takes as failure. Other events read
    // meanwhile are dropped, which loses no data request because the selection is not owned yet.
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XFlush(display);
    XEvent event;
    while (NextEvent(display, deadlineMs, &event)) {
        if (event.type == PropertyNotify && event.xproperty.atom == stamp) {
            return event.xproperty.time;
        }
    }
    return CurrentTime;
}

static bool TargetIsXdndAware(const DragState& drag) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(drag.display, drag.target, drag.atoms.aware, 0, 1, False,
                                    XA_ATOM, &type, &format, &count, &after, &data);
    // A missing property is still a Success, with type None, so the type and count have to be
    // checked too. The version the target announces is not compared with ours.
    bool aware = status == Success && type == XA_ATOM && count == 1;
    if (data) {
        XFree(data);
    }
    return aware;
}

// Xlib reports errors late, when it next reads from the server, so a bad window id may end the
// program inside a later call. Exiting here keeps X errors at status 3, apart from the 1 that
// means a refusal.
static int ExitOnXError(Display*, XErrorEvent* error) {
    fprintf(stderr, "xdnd_drop: X error %d on request %d\n", error->error_code,
            error->request_code);
    exit(EXIT_TIMEOUT);
}

// Runs the exchange from XdndEnter to XdndFinished; gives the exit status.
static int RunDrag(DragState& drag, int x, int y, int seconds) {
    long deadline = NowMs() + 1000L * seconds;
    drag.timestamp = ServerTimestamp(drag.display, drag.source, deadline);
    if (drag.timestamp == CurrentTime) {
        fprintf(stderr, "xdnd_drop: no server timestamp\n");
        return EXIT_TIMEOUT;
    }
    // The target asks for the data as soon as it sees XdndEnter, so own the selection first.
    XSetSelectionOwner(drag.display, drag.atoms.selection, drag.source, drag.timestamp);
    // Claiming a selection returns no result, and the server ignores a claim whose time is out of
    // order, so the owner is read back.
    if (XGetSelectionOwner(drag.display, drag.atoms.selection) != drag.source) {
        fprintf(stderr, "xdnd_drop: cannot own XdndSelection\n");
        return EXIT_TIMEOUT;
    }
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    // XdndPosition carries root window coordinates, while x and y are relative to the target.
    XTranslateCoordinates(drag.display, drag.target, DefaultRootWindow(drag.display), x, y, &rootX,
                          &rootY, &child);

    // The version sits in the top byte: 5 << 24 is 0x05000000. The lowest bit is left clear, which
    // says that the types, at most three, are all in this message; unused places are 0.
    SendDndMessage(drag, drag.atoms.enter, XDND_VERSION << 24, long(drag.atoms.uriList), 0, 0);
    // x goes in the high 16 bits and y in the low: 300, 200 gives 0x012C00C8.
    SendDndMessage(drag, drag.atoms.position, 0, (long(rootX) << 16) | rootY, long(drag.timestamp),
                   long(drag.atoms.actionCopy));
    bool dropped = false;
    XEvent event;
    // Requests for the data are served both before and after the drop, as a target may fetch the
    // list at either time.
    while (NextEvent(drag.display, deadline, &event)) {
        if (event.type == SelectionRequest) {
            AnswerSelectionRequest(drag, event.xselectionrequest);
        } else if (event.type == ClientMessage && event.xclient.message_type == drag.atoms.status &&
                   !dropped) {
            // Bit 0 of the status says whether the target would take a drop here. On a refusal
            // XdndLeave ends the drag; on acceptance the drop is sent once, and `dropped` makes
            // later status messages be ignored.
            if (!(event.xclient.data.l[1] & 1)) {
                SendDndMessage(drag, drag.atoms.leave, 0, 0, 0, 0);
                fprintf(stderr, "xdnd_drop: the target refuses the drop\n");
                return EXIT_REFUSED;
            }
            SendDndMessage(drag, drag.atoms.drop, 0, long(drag.timestamp), 0, 0);
            dropped = true;
        } else if (event.type == ClientMessage &&
                   event.xclient.message_type == drag.atoms.finished) {
            if (event.xclient.data.l[1] & 1) {
                return EXIT_ACCEPTED;
            }
            fprintf(stderr, "xdnd_drop: the target did not accept the drop\n");
            return EXIT_REFUSED;
        }
    }
    fprintf(stderr, "xdnd_drop: timed out %s\n", dropped ? "after XdndDrop" : "before XdndStatus");
    return EXIT_TIMEOUT;
}

static void PrintUsage(void) {
    fprintf(stderr, "usage: xdnd_drop --window WID [--x X --y Y] [--seconds S] FILE...\n");
}

int main(int argc, char** argv) {
    Window target = None;
    // -1 stands for "not given". The check after the loop wants both coordinates or neither, so a
    // lone --x is a usage error, and two negative values mean the centre.
    int x = -1;
    int y = -1;
    int seconds = DEFAULT_SECONDS;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last has no value, so it falls through to the "--" branch and is a
        // usage error rather than a read past the arguments.
        bool hasValue = i + 1 < argc;
        if (strcmp(argv[i], "--window") == 0 && hasValue) {
            target = Window(strtoul(argv[++i], nullptr, 0));
        } else if (strcmp(argv[i], "--x") == 0 && hasValue) {
            x = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--y") == 0 && hasValue) {
            y = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = atoi(argv[++i]);
        } else if (strncmp(argv[i], "--", 2) == 0) {
            PrintUsage();
            return EXIT_USAGE;
        } else {
            paths.push_back(AbsolutePath(argv[i]));
        }
    }
    // Text that is no number also ends here: strtoul gives 0, which is None, for the window, and
    // atoi gives 0 for the seconds.
    if (target == None || paths.empty() || (x < 0) != (y < 0) || seconds < 1 ||
        seconds > MAX_SECONDS) {
        PrintUsage();
        return EXIT_USAGE;
    }

    DragState drag;
    drag.display = XOpenDisplay(nullptr);
    if (!drag.display) {
        fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return EXIT_TIMEOUT;
    }
    // Set before the first request that names the target, so that a wrong WID goes through this
    // handler.
    XSetErrorHandler(ExitOnXError);
    drag.atoms = InternDndAtoms(drag.display);
    drag.target = target;
    drag.uriList = BuildUriList(paths);
    if (!TargetIsXdndAware(drag)) {
        fprintf(stderr, "xdnd_drop: window 0x%lx has no XdndAware property\n", target);
        return EXIT_REFUSED;
    }
    if (x < 0) {
        XWindowAttributes attributes;
        XGetWindowAttributes(drag.display, target, &attributes);
        x = attributes.width / 2;
        y = attributes.height / 2;
    }
    drag.source =
        XCreateSimpleWindow(drag.display, DefaultRootWindow(drag.display), 0, 0, 1, 1, 0, 0, 0);
    // Must come before RunDrag, whose timestamp depends on this window's property events.
    XSelectInput(drag.display, drag.source, PropertyChangeMask);
    int status = RunDrag(drag, x, y, seconds);
    // The window owns the selection and receives the target's messages, so it has to live until
    // RunDrag has returned.
    XDestroyWindow(drag.display, drag.source);
    XCloseDisplay(drag.display);
    return status;
}
