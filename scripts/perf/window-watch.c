/* Starts a program and watches its first window on the X display, the way a person sees it:
 * the time from exec until the window is mapped, until its pixels first show more than one
 * colour (painted), and until they last changed before a quiet spell (settled: pixels that
 * differ from those before, not the same put up again); then the
 * process's proportional set size read at a given moment (on a slow machine, not before the
 * window has shown its first painted frame for half a second).
 *   window-watch [-q quiet_ms] [-b busy_pct] [-p pss_at_ms] [-s smaps_out] [-l limit_ms]
 *                [-P ping_ms -o pings_out] [-R] -- program args...
 * Prints one line: "mapped_ms painted_ms settled_ms pss_kb" (-1 for what was not seen: a
 * blinking caret, for one, never lets the window settle), then ends the program. Settled is the
 * last change before a quiet spell: no change for quiet_ms, and with -b no more than busy_pct %
 * of a core taken by the program (all its threads together) in any 50 ms of it, so that a window
 * still reading or laying out on other threads what it will show is not called settled before
 * it shows it (not for a program that keeps a core busy at rest). Pixel changes come from the DAMAGE extension, so the window is read only
 * when something was drawn into it. The display wants a plain root (Xvfb -br): a window that
 * draws nothing shows the black root and counts as blank.
 * With -P the window is also pinged (_NET_WM_PING) every ping_ms from the moment it is mapped,
 * and the program runs until it ends by itself or the limit passes; when the window goes (a
 * program that shows one window while it opens and then its own), the pings go to the next
 * window it maps. The program's UI thread
 * answers a ping when it next takes its events, so the time a ping waits for its answer is how
 * long that thread was held. Each answer is a line "sent held" in pings_out: when the ping was
 * sent, in milliseconds of the system clock (CLOCK_REALTIME, as `date +%s%3N` prints it, so that
 * a script driving the window can pick the pings sent while an operation ran), and how long it
 * waited for its answer in milliseconds (of the monotonic clock, which no clock change moves). The server hands
 * the answers (sent to the root window for the window manager) only to a client that redirects
 * the root's windows, so from the window's mapping on the watcher does that, as the window
 * manager of a bare display would: every request to map, move or stack a window is granted as
 * asked. A first window the program takes down again (one shown while it opens its library) hands
 * the watch on to the window that follows it, whose pixels count as a change from when it was
 * last drawn into (a window mapped after the first is on top of it). The window's pixels are read on a thread of their
 * own over a connection of their own, so that the time a read takes never holds an answer to a
 * ping unread; with -R they are read only until the first painted frame, so that no read shares
 * the display server with the pings after it (a read of a large window keeps the server from
 * passing a ping on while it lasts).
 * With -F the time of every change drawn into the window (a DAMAGE notification, system clock
 * as above) is written to frames_out, one a line, from the first painted frame on, and so is
 * every change drawn into a window the program maps after it, followed by that window's id (a
 * dialog: what it shows is a frame the person sees too, and a modal one ends the hover frames of
 * the window); with -M
 * "ms:x1,y1:x2,y2:file" the watcher moves the pointer every ms milliseconds between the two
 * points of the window while `file` exists, so that a window that keeps drawing answers each
 * move with a frame (a hover that changes) and a gap between frames is a time it drew nothing. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/stat.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "proc-cpu.h"

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* The window's pixels as last looked at, to tell a change from a copy of the same pixels (a
   window that puts its frame up again when it is exposed changes nothing a person sees). */
static char* seen = NULL;
static size_t seen_size = 0;

/* Looks at the window's pixels: sets *content when they hold more than one colour (every 3rd
   pixel of every 3rd row) and returns whether they differ from those looked at before. */
static int look(Display* d, Window w, int* content) {
  *content = 0;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  unsigned long first = XGetPixel(img, 0, 0) & 0xFFFFFF;
  for (int y = 0; y < a.height && !*content; y += 3)
    for (int x = 0; x < a.width; x += 3)
      if ((XGetPixel(img, x, y) & 0xFFFFFF) != first) {
        *content = 1;
        break;
      }
  const size_t n = (size_t)img->bytes_per_line * (size_t)img->height;
  int changed = n != seen_size || memcmp(seen, img->data, n) != 0;
  if (changed) {
    char* copy = realloc(seen, n);
    if (copy) {
      memcpy(copy, img->data, n);
      seen = copy;
      seen_size = n;
    }
  }
  XDestroyImage(img);
  return changed;
}

/* The reader of the window's pixels: it looks whenever the main loop saw damage, on its own
   connection, and notes when the window first showed content and when it last changed. */
static pthread_mutex_t look_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t look_wake = PTHREAD_COND_INITIALIZER;
static Window look_win = 0;
static int look_dirty = 0, look_stop = 0;
static double look_damaged = -1;               /* the damage that asked for the look */
static double look_first_paint = -1, look_last_change = -1;
static double look_t0 = 0;

static void* looker(void* arg) {
  Display* d = arg;
  pthread_mutex_lock(&look_lock);
  for (;;) {
    while (!look_dirty && !look_stop) pthread_cond_wait(&look_wake, &look_lock);
    if (look_stop) break;
    look_dirty = 0;
    const Window w = look_win;
    const double damaged = look_damaged;
    pthread_mutex_unlock(&look_lock);
    int content = 0;
    const int changed = look(d, w, &content);
    const double seen_at = now_ms() - look_t0;
    pthread_mutex_lock(&look_lock);
    /* A change counts from the damage that brought it. */
    if (changed && look_first_paint >= 0) look_last_change = damaged;
    if (look_first_paint < 0 && content) look_first_paint = seen_at;
  }
  pthread_mutex_unlock(&look_lock);
  return NULL;
}

static double wall_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* The pings sent and not yet answered: the send time of each (system and monotonic clock), by
 * sequence number. */
#define PINGS 65536
static double ping_sent[PINGS], ping_sent_mono[PINGS];

static void send_ping(Display* d, Window w, Atom protocols, Atom ping, long seq) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)ping;
  e.xclient.data.l[1] = seq; /* the time slot: the answer carries it back */
  e.xclient.data.l[2] = (long)w;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

static long pss_kb(pid_t pid, const char* smaps_out) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "Pss: %ld kB", &kb) == 1) break;
  fclose(f);
  if (smaps_out) {
    snprintf(path, sizeof path, "/proc/%d/smaps", (int)pid);
    FILE* in = fopen(path, "r");
    FILE* out = fopen(smaps_out, "w");
    if (in && out) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    }
    if (in) fclose(in);
    if (out) fclose(out);
  }
  return kb;
}

int main(int argc, char** argv) {
  double quiet = 1500, busy_pct = -1, pss_at = 3000, limit = 30000, ping_every = 0;
  const char* smaps_out = NULL;
  const char* pings_out = NULL;
  const char* frames_out = NULL;
  double move_every = 0;
  int move_x[2] = {0, 0}, move_y[2] = {0, 0};
  char move_file[4096] = "";
  int opt;
  int look_after_paint = 1;
  while ((opt = getopt(argc, argv, "+q:b:p:s:l:P:o:F:M:R")) != -1) {
    switch (opt) {
      case 'q': quiet = atof(optarg); break;
      case 'b': busy_pct = atof(optarg); break;
      case 'p': pss_at = atof(optarg); break;
      case 's': smaps_out = optarg; break;
      case 'l': limit = atof(optarg); break;
      case 'P': ping_every = atof(optarg); break;
      case 'o': pings_out = optarg; break;
      case 'F': frames_out = optarg; break;
      case 'R': look_after_paint = 0; break;
      case 'M':
        if (sscanf(optarg, "%lf:%d,%d:%d,%d:%4095s", &move_every, &move_x[0], &move_y[0], &move_x[1], &move_y[1],
                   move_file) != 6 || move_every <= 0) {
          fprintf(stderr, "window-watch: -M wants ms:x1,y1:x2,y2:file\n");
          return 2;
        }
        break;
      default:
        fprintf(stderr,
                "usage: window-watch [-q quiet_ms] [-b busy_pct] [-p pss_at_ms] [-s smaps_out] [-l limit_ms] [-P ping_ms -o pings_out]"
                " [-R] [-F frames_out] [-M ms:x1,y1:x2,y2:file] -- program args...\n");
        return 2;
    }
  }
  if ((ping_every > 0) != (pings_out != NULL)) {
    fprintf(stderr, "window-watch: -P and -o go together\n");
    return 2;
  }
  FILE* pings = NULL;
  if (pings_out && !(pings = fopen(pings_out, "w"))) {
    fprintf(stderr, "window-watch: cannot write %s\n", pings_out);
    return 1;
  }
  FILE* frames = NULL;
  if (frames_out && !(frames = fopen(frames_out, "w"))) {
    fprintf(stderr, "window-watch: cannot write %s\n", frames_out);
    return 1;
  }
  int moves = 0;
  double move_due = 0;
  if (optind >= argc) {
    fprintf(stderr, "window-watch: no program given\n");
    return 2;
  }
  XInitThreads();
  Display* d = XOpenDisplay(NULL);
  Display* look_display = XOpenDisplay(NULL);
  if (!d || !look_display) {
    fprintf(stderr, "window-watch: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "window-watch: the display has no DAMAGE extension\n");
    return 1;
  }
  Window root = DefaultRootWindow(d);
  /* Also where the answers to pings go. */
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  long next_ping = 0;
  double ping_due = 0;
  XSync(d, False);

  double t0 = now_ms();
  look_t0 = t0;
  pthread_t look_thread;
  if (pthread_create(&look_thread, NULL, looker, look_display) != 0) {
    fprintf(stderr, "window-watch: no thread for the pixel reads\n");
    return 1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(ConnectionNumber(d));
    close(ConnectionNumber(look_display));
    /* The program's own output must not mix with the figures on stdout. */
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[optind], argv + optind);
    _exit(127);
  }
  if (pid < 0) return 1;

  Window win = 0;
  Damage damage = 0;
  /* The windows mapped after the one watched, and when each was last drawn into: the window
     that takes over from it counts from its own drawing; with -F their frames count too. */
  enum { LATER = 32 };
  Window later_win[LATER];
  Damage later_damage[LATER];
  double later_drawn[LATER];
  int later = 0;
  double mapped = -1, first_paint = -1, last_change = -1, settled = -1;
  long pss = -1;
  int dirty = 0, exited = 0;
  double damaged = -1;
  /* The program's work, looked at every 50 ms: when it last took more than busy_pct of a core. */
  double t_sample = 0, cpu_sample = -1, busy = 0;
  struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    double t = now_ms() - t0;
    if (pss < 0 && t >= pss_at && first_paint >= 0 && t >= first_paint + 500) {
      pss = pss_kb(pid, smaps_out);
    }
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapRequest) {
        XMapWindow(d, e.xmaprequest.window);
      } else if (e.type == ConfigureRequest) {
        XWindowChanges c;
        c.x = e.xconfigurerequest.x;
        c.y = e.xconfigurerequest.y;
        c.width = e.xconfigurerequest.width;
        c.height = e.xconfigurerequest.height;
        c.border_width = e.xconfigurerequest.border_width;
        c.sibling = e.xconfigurerequest.above;
        c.stack_mode = e.xconfigurerequest.detail;
        XConfigureWindow(d, e.xconfigurerequest.window, (unsigned)e.xconfigurerequest.value_mask, &c);
      } else if (e.type == CirculateRequest) {
        XCirculateSubwindows(d, e.xcirculaterequest.parent,
                             e.xcirculaterequest.place == PlaceOnTop ? RaiseLowest : LowerHighest);
      } else if (e.type == MapNotify && !win && !e.xmap.override_redirect) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, e.xmap.window, &a) && a.width >= 100 && a.height >= 100) {
          win = e.xmap.window;
          if (mapped < 0) mapped = now_ms() - t0;
          damage = XDamageCreate(d, win, XDamageReportNonEmpty);
          dirty = 1;  /* what it showed when mapped, a change from then */
          damaged = now_ms() - t0;
          if (pings) XSelectInput(d, root, SubstructureNotifyMask | SubstructureRedirectMask);
        }
      } else if ((e.type == UnmapNotify && e.xunmap.window == win) ||
                 (e.type == DestroyNotify && e.xdestroywindow.window == win)) {
        /* A first window the program takes down (one shown while its library opens) hands the
           watch to the window that follows it: the one already mapped, else the next. */
        if (damage) XDamageDestroy(d, damage);
        damage = 0;
        const Window gone = win;
        win = 0;
        Window root_back, parent, *children = NULL;
        unsigned int count = 0;
        if (XQueryTree(d, root, &root_back, &parent, &children, &count)) {
          for (unsigned int i = count; i-- > 0 && !win;) {
            XWindowAttributes a;
            if (children[i] != gone && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                !a.override_redirect && a.width >= 100 && a.height >= 100)
              win = children[i];
          }
          if (children) XFree(children);
        }
        if (win) {
          /* What it shows counts from when it was last drawn into (on top, it was seen from
             then), else from now: the damage noted last was the window that went, and a change
             stamped with it would end "settled" before this window was seen. */
          damaged = now_ms() - t0;
          for (int i = 0; i < later; ++i)
            if (later_win[i] == win) {
              if (later_drawn[i] >= 0) damaged = later_drawn[i];
              /* Kept: a new one would report the whole window drawn now. */
              damage = later_damage[i];
              later_win[i] = later_win[--later];
              later_damage[i] = later_damage[later];
              later_drawn[i] = later_drawn[later];
            }
          if (!damage) damage = XDamageCreate(d, win, XDamageReportNonEmpty);
          dirty = 1;
        }
      } else if (e.type == MapNotify && win && e.xmap.window != win && !e.xmap.override_redirect &&
                 later < LATER) {
        int known = 0;
        for (int i = 0; i < later; ++i) known |= later_win[i] == e.xmap.window;
        if (!known) {
          later_win[later] = e.xmap.window;
          later_drawn[later] = -1;
          later_damage[later++] = XDamageCreate(d, e.xmap.window, XDamageReportNonEmpty);
        }
      } else if (e.type == ClientMessage && pings && e.xclient.window == root && e.xclient.message_type == protocols &&
                 (Atom)e.xclient.data.l[0] == ping) {
        const long seq = e.xclient.data.l[1];
        if (seq >= 0 && seq < next_ping && ping_sent[seq % PINGS] > 0) {
          fprintf(pings, "%.1f %.2f\n", ping_sent[seq % PINGS], now_ms() - ping_sent_mono[seq % PINGS]);
          ping_sent[seq % PINGS] = 0;
        }
      } else if (e.type == damage_event + XDamageNotify && win &&
                 ((XDamageNotifyEvent*)&e)->drawable == win) {
        XDamageSubtract(d, damage, None, None);
        dirty = 1;
        damaged = now_ms() - t0;
        if (frames && first_paint >= 0) fprintf(frames, "%.1f\n", wall_ms());
      } else if (e.type == damage_event + XDamageNotify && later) {
        for (int i = 0; i < later; ++i)
          if (((XDamageNotifyEvent*)&e)->drawable == later_win[i]) {
            XDamageSubtract(d, later_damage[i], None, None);
            later_drawn[i] = now_ms() - t0;
            if (frames && first_paint >= 0) fprintf(frames, "%.1f %lx\n", wall_ms(), later_win[i]);
          }
      }
    }
    /* Watching frames (or with -R), the pixels are read only until the first painted one. */
    if (dirty && win && (frames || !look_after_paint) && first_paint >= 0) dirty = 0;
    pthread_mutex_lock(&look_lock);
    if (dirty && win) {
      dirty = 0;
      look_win = win;
      look_damaged = damaged;
      look_dirty = 1;
      pthread_cond_signal(&look_wake);
    }
    first_paint = look_first_paint;
    last_change = look_last_change;
    pthread_mutex_unlock(&look_lock);
    if (pings && win && !exited && now_ms() >= ping_due) {
      ping_sent[next_ping % PINGS] = wall_ms();
      ping_sent_mono[next_ping % PINGS] = now_ms();
      send_ping(d, win, protocols, ping, next_ping++);
      ping_due = now_ms() + ping_every;
    }
    if (move_every > 0 && win && first_paint >= 0 && !exited && now_ms() >= move_due) {
      struct stat st;
      if (stat(move_file, &st) == 0) {
        const int i = moves++ & 1;
        XWarpPointer(d, None, win, 0, 0, 0, 0, move_x[i], move_y[i]);
        XFlush(d);
      }
      move_due = now_ms() + move_every;
    }
    if (!exited && waitpid(pid, NULL, WNOHANG) == pid) exited = 1;
    t = now_ms() - t0;
    if (!exited && t >= t_sample + 50) {
      const double cpu = cpu_ms(pid);
      if (busy_pct >= 0 && cpu >= 0 && cpu_sample >= 0 && cpu - cpu_sample > (t - t_sample) * busy_pct / 100)
        busy = t;
      t_sample = t;
      cpu_sample = cpu;
    }
    /* Settled: the last change before a quiet spell of pixels and work (a blinking caret never
       gives one). */
    double last = last_change > first_paint ? last_change : first_paint;
    if (settled < 0 && first_paint >= 0 && t - last >= quiet && t - busy >= quiet) settled = last;
    if (exited || t >= limit || (!pings && pss >= 0 && first_paint >= 0 && (settled >= 0 || t >= pss_at + quiet)))
      break;
    double wait = pss < 0 && t < pss_at ? pss_at - t : quiet;
    if (wait > 20) wait = 20;
    if (pings && wait > ping_every) wait = ping_every;
    if (move_every > 0 && wait > move_every) wait = move_every;
    if (wait < 1) wait = 1;
    poll(&pfd, 1, (int)wait);
  }
  pthread_mutex_lock(&look_lock);
  look_stop = 1;
  pthread_cond_signal(&look_wake);
  pthread_mutex_unlock(&look_lock);
  pthread_join(look_thread, NULL);
  if (pings) fclose(pings);
  if (frames) fclose(frames);
  printf("%.1f %.1f %.1f %ld\n", mapped, first_paint, settled, pss);
  fflush(stdout);
  if (!exited) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, NULL, WNOHANG) != pid; ++i) usleep(20000);
    if (waitpid(pid, NULL, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, NULL, 0);
    }
  }
  if (damage) XDamageDestroy(d, damage);
  XCloseDisplay(look_display);
  XCloseDisplay(d);
  return first_paint < 0 ? 3 : 0;
}
