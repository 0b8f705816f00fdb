// title_wait TEXT -- PROGRAM [ARG...]
//
// Starts PROGRAM and prints the milliseconds from its exec until one of its top-level windows
// carries a title containing TEXT; then ends the program. Exits 1 if no such title came
// within 60 s or the program ended first. Meant for a bare X server (Xvfb) without a window
// manager, where every top-level window is a child of the root.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static Atom net_wm_name;
static Atom utf8_string;

// Whether WINDOW's title (EWMH name, else WM_NAME) contains TEXT.
static int title_contains(Display* display, Window window, const char* text) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  int found = 0;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8_string, &type, &format,
                         &count, &after, &value) == Success &&
      value != NULL) {
    found = strstr((const char*)value, text) != NULL;
    XFree(value);
    if (found) return 1;
  }
  char* name = NULL;
  if (XFetchName(display, window, &name) && name != NULL) {
    found = strstr(name, text) != NULL;
    XFree(name);
  }
  return found;
}

// Windows come and go while they are looked at: a window gone by the time of the request is
// no error worth stopping for.
static int ignore_x_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static int any_title_contains(Display* display, const char* text) {
  Window root_return, parent;
  Window* children = NULL;
  unsigned int count = 0;
  int found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XSelectInput(display, children[i], PropertyChangeMask);
      found = title_contains(display, children[i], text);
    }
    if (children != NULL) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[2], "--") != 0) {
    fprintf(stderr, "usage: title_wait TEXT -- PROGRAM [ARG...]\n");
    return 2;
  }
  const char* text = argv[1];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "title_wait: cannot open the X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
  net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  utf8_string = XInternAtom(display, "UTF8_STRING", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    // The program's own chatter would bury the figure.
    if (getenv("TITLE_WAIT_VERBOSE") == NULL && freopen("/dev/null", "w", stderr) == NULL) _exit(127);
    execvp(argv[3], &argv[3]);
    perror("title_wait: exec");
    _exit(127);
  }
  if (child < 0) {
    perror("title_wait: fork");
    return 2;
  }

  int result = 1;
  struct pollfd pfd = {.fd = ConnectionNumber(display), .events = POLLIN};
  while (now_ms() - start < 60000.0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
    }
    // Checked on every wake-up rather than per event, so no change between a window's creation
    // and the selection of its property events goes unseen.
    if (any_title_contains(display, text)) {
      printf("%.1f\n", now_ms() - start);
      result = 0;
      break;
    }
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "title_wait: the program ended before its title showed\n");
      child = -1;
      break;
    }
    XFlush(display);
    poll(&pfd, 1, 5);
  }
  if (result != 0 && child > 0) fprintf(stderr, "title_wait: no title with \"%s\" within 60 s\n", text);
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
  }
  XCloseDisplay(display);
  return result;
}
