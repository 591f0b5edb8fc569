/* Starts a program and watches its X11 window the way a person sees it: when the window is
 * mapped, when it first shows a frame, when it settles, and how long each typed key takes to
 * change its pixels.
 *
 *   pixel-watch [options] -- program [argument ...]
 *
 *   --log FILE       where the program's output goes (default: /dev/null)
 *   --timeout S      how long to wait for the window and for it to settle (default 30)
 *   --quiet MS       no change for this long counts as settled (default 1500)
 *   --busy PCT       and, for settled, the program did next to no work meanwhile: no more than
 *                    PCT % of one core in any 50 ms, all its threads together. A window that
 *                    reads or lays out on other threads what it will show changes again once
 *                    that is done. (Not for a program that keeps a core busy at rest.)
 *   --click FX,FY    once settled, click at this fraction of the window's size (places the caret)
 *   --keys N         then type N keys, a letter and BackSpace in turn, each once the window is
 *                    still again (at least 40 ms, plus a random 0-16 ms so that keys do not fall
 *                    in step with a frame clock)
 *   --region FX0,FY0,FX1,FY1
 *                    a part of the window (fractions of its size) whose first content is timed
 *                    while it starts: where the document's text shows
 *   --burst N        then type N more keys, a letter and BackSpace in turn, one every 20 ms
 *                    without waiting, as a quick typist does
 *
 * Prints one "name value" line per figure, times in milliseconds:
 *   mapped      exec -> the window is mapped
 *   painted     exec -> the first frame that is not a single colour (a window painted only with
 *               its background counts as blank)
 *   settled     exec -> the last change before a quiet period (with --busy: of the process too)
 *   key         for each key: the key sent -> the window's pixels differ from before it
 *   key_missed  keys whose change never came (2 s)
 *   shown       exec -> the first frame with content in the --region
 *   burst_gap   the longest time without a change while the burst's keys arrive, from its first
 *               key to the change after its last one
 *   burst_lag   the burst's last key -> the last change it brought
 *   early_mapped, early_painted
 *               the same for a window shown before the program's window and gone again (the
 *               one shown while its library opens), when there was one
 *
 * Keys go through XTest, as xdotool sends them; changes are noticed through XDamage and
 * confirmed by comparing the window's pixels (XShm). The window is the first top-level window
 * of at least 300x200 that is mapped after the start and stays (one that is unmapped while the
 * program starts is left for the next), so run it on a display of its own. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../perf/proc-cpu.h"

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void die(const char* what) {
  fprintf(stderr, "pixel-watch: %s\n", what);
  exit(1);
}

static Display* dpy;
static int damage_event, damage_error;
static pid_t child;

/* ---- grabbing the window's pixels ---- */

typedef struct {
  XImage* image;
  XShmSegmentInfo shm;
  int w, h;
} Grab;

static void grab_free(Grab* g) {
  if (!g->image) return;
  XShmDetach(dpy, &g->shm);
  XDestroyImage(g->image);
  shmdt(g->shm.shmaddr);
  shmctl(g->shm.shmid, IPC_RMID, NULL);
  g->image = NULL;
}

static void grab_alloc(Grab* g, int w, int h) {
  grab_free(g);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a);
  g->image = XShmCreateImage(dpy, a.visual, (unsigned)a.depth, ZPixmap, NULL, &g->shm, (unsigned)w, (unsigned)h);
  if (!g->image) die("XShmCreateImage failed");
  g->shm.shmid = shmget(IPC_PRIVATE, (size_t)g->image->bytes_per_line * (size_t)h, IPC_CREAT | 0600);
  if (g->shm.shmid < 0) die("shmget failed");
  g->shm.shmaddr = g->image->data = shmat(g->shm.shmid, NULL, 0);
  g->shm.readOnly = False;
  if (!XShmAttach(dpy, &g->shm)) die("XShmAttach failed");
  XSync(dpy, False);
  g->w = w;
  g->h = h;
}

/* The window's pixels now; false when it cannot be read (gone or unmapped). */
static int grab(Grab* g, Window win) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return 0;
  if (!g->image || g->w != a.width || g->h != a.height) grab_alloc(g, a.width, a.height);
  return XShmGetImage(dpy, win, g->image, 0, 0, AllPlanes) != 0;
}

static size_t grab_bytes(const Grab* g) { return (size_t)g->image->bytes_per_line * (size_t)g->h; }

/* Keeps a copy of a grab to compare later ones with. */
typedef struct {
  unsigned char* bytes;
  size_t size;
  int w, h;
} Snapshot;

static void snapshot(Snapshot* s, const Grab* g) {
  size_t n = grab_bytes(g);
  if (s->size != n) {
    free(s->bytes);
    s->bytes = malloc(n);
    if (!s->bytes) die("out of memory");
    s->size = n;
  }
  memcpy(s->bytes, g->image->data, n);
  s->w = g->w;
  s->h = g->h;
}

static int differs(const Snapshot* s, const Grab* g) {
  return s->w != g->w || s->h != g->h || memcmp(s->bytes, g->image->data, s->size) != 0;
}

/* More than one colour within the rectangle [x0, x1) x [y0, y1) of the grab: a frame, not a
   background. */
static int region_has_content(const Grab* g, int x0, int y0, int x1, int y1) {
  const int bpp = g->image->bits_per_pixel / 8;
  if (bpp != 4) return 1; /* an unusual visual: any damage counts */
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > g->w) x1 = g->w;
  if (y1 > g->h) y1 = g->h;
  if (x1 <= x0 || y1 <= y0) return 0;
  const uint32_t first = *(const uint32_t*)(g->image->data + (size_t)y0 * (size_t)g->image->bytes_per_line + (size_t)x0 * 4) & 0xFFFFFFu;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = (const uint32_t*)(g->image->data + (size_t)y * (size_t)g->image->bytes_per_line);
    for (int x = x0; x < x1; ++x)
      if ((row[x] & 0xFFFFFFu) != first) return 1;
  }
  return 0;
}

/* The same over the whole grab. */
static int has_content(const Grab* g) { return region_has_content(g, 0, 0, g->w, g->h); }

/* ---- events ---- */

/* The next event, waiting at most until `deadline` (now_ms() clock); 0 on timeout. The event's
 * time is when it was read. */
static int next_event(XEvent* e, double deadline, double* at) {
  for (;;) {
    if (XPending(dpy)) {
      XNextEvent(dpy, e);
      *at = now_ms();
      return 1;
    }
    double left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    int r = poll(&p, 1, left > 1e6 ? 1000000 : (int)left + 1);
    if (r < 0 && errno != EINTR) die("poll failed");
    if (child > 0) {
      int status;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        die("the program ended");
      }
    }
  }
}

static int is_damage(const XEvent* e) { return e->type == damage_event + XDamageNotify; }

/* A window that goes while it is read (the window shown while a library opens) is no error:
   the next one is followed. */
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* A top-level window mapped on the root that is large enough to be the program's. */
static int program_window(const XEvent* e, Window root) {
  if (e->type != MapNotify || e->xmap.override_redirect || e->xmap.event != root) return 0;
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, e->xmap.window, &a) && a.width >= 300 && a.height >= 200;
}

/* The window followed is gone or hidden. */
static int window_left(const XEvent* e, Window win) {
  return (e->type == UnmapNotify && e->xunmap.window == win) ||
         (e->type == DestroyNotify && e->xdestroywindow.window == win);
}

/* ---- keys and clicks through XTest ---- */

static void click_at(Window win, double fx, double fy) {
  XWindowAttributes a;
  XGetWindowAttributes(dpy, win, &a);
  int x, y;
  Window ignored;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), (int)(a.width * fx), (int)(a.height * fy), &x, &y, &ignored);
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
}

static void press(KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
}

/* ---- main ---- */

int main(int argc, char** argv) {
  const char* log = "/dev/null";
  double timeout_s = 30, quiet = 1500, busy_pct = -1, click_fx = -1, click_fy = -1;
  double region[4] = {-1, -1, -1, -1};
  int keys = 0, burst = 0, i = 1;
  for (; i < argc; ++i) {
    if (!strcmp(argv[i], "--")) {
      ++i;
      break;
    } else if (!strcmp(argv[i], "--log") && i + 1 < argc) {
      log = argv[++i];
    } else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeout_s = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--quiet") && i + 1 < argc) {
      quiet = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--busy") && i + 1 < argc) {
      busy_pct = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--click") && i + 1 < argc) {
      if (sscanf(argv[++i], "%lf,%lf", &click_fx, &click_fy) != 2) die("--click wants FX,FY");
    } else if (!strcmp(argv[i], "--keys") && i + 1 < argc) {
      keys = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--region") && i + 1 < argc) {
      if (sscanf(argv[++i], "%lf,%lf,%lf,%lf", &region[0], &region[1], &region[2], &region[3]) != 4)
        die("--region wants FX0,FY0,FX1,FY1");
    } else if (!strcmp(argv[i], "--burst") && i + 1 < argc) {
      burst = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: pixel-watch [--log FILE] [--timeout S] [--quiet MS] [--busy PCT] [--click FX,FY] [--keys N] "
                      "[--region FX0,FY0,FX1,FY1] [--burst N] -- program [args]\n");
      return 2;
    }
  }
  if (i >= argc) die("no program given");

  dpy = XOpenDisplay(NULL);
  if (!dpy) die("no display");
  int major, minor, ev, err;
  Bool pixmaps;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) die("the display has no DAMAGE extension");
  if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) die("the display has no XTEST extension");
  if (!XShmQueryVersion(dpy, &major, &minor, &pixmaps)) die("the display has no MIT-SHM extension");
  Window root = DefaultRootWindow(dpy);
  XSetErrorHandler(ignore_errors);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);
  srand((unsigned)getpid());

  const double t_exec = now_ms();
  child = fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execvp(argv[i], argv + i);
    _exit(127);
  }

  /* Mapped. */
  const double deadline = t_exec + timeout_s * 1000;
  Window win = 0;
  double t_mapped = 0;
  XEvent e;
  double at;
  while (!win) {
    if (!next_event(&e, deadline, &at)) die("no window was mapped");
    if (!program_window(&e, root)) continue;
    win = e.xmap.window;
    t_mapped = at;
  }
  XSelectInput(dpy, win, StructureNotifyMask);
  Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
  XSync(dpy, False);
  /* The figures are the window that stays; one shown before it and gone (the program's window
     while its library opens) is reported apart. */
  double t_early_mapped = 0, t_early_painted = 0;

  /* Painted and settled: every change is looked at until the window stays still. */
  Grab g = {0};
  Snapshot last = {0};
  double t_painted = 0, t_last = t_mapped, t_shown = 0;
  const int want_region = region[0] >= 0;
  /* The region's first content. */
  #define SHOWN(t)                                                                                 \
    if (want_region && !t_shown &&                                                                 \
        region_has_content(&g, (int)(g.w * region[0]), (int)(g.h * region[1]), (int)(g.w * region[2]), \
                           (int)(g.h * region[3])))                                                \
      t_shown = (t);
  if (grab(&g, win)) {
    snapshot(&last, &g);
    if (has_content(&g)) t_painted = now_ms();
    SHOWN(now_ms());
  }
  /* With --busy the program's work is looked at every 50 ms: the quiet spell starts again at
     any stretch of more than that part of a core. */
  const double sample = 50;
  double t_sample = now_ms(), cpu_sample = cpu_ms(child), t_busy = t_mapped;
  /* A window mapped while the one followed is still there (the main window, mapped before the
     window shown while the library opens goes): its map, first painted frame, region's first
     content and last change are noted as they come, for when it takes over. */
  Window next_win = 0;
  Damage next_damage = 0;
  Grab next_g = {0};
  double next_mapped = 0, next_painted = 0, next_shown = 0, next_last = 0;
  for (;;) {
    const double t_now = now_ms();
    if (t_now >= t_sample + sample) {
      const double cpu = cpu_ms(child);
      if (busy_pct >= 0 && cpu >= 0 && cpu_sample >= 0 && cpu - cpu_sample > (t_now - t_sample) * busy_pct / 100)
        t_busy = t_now;
      t_sample = t_now;
      cpu_sample = cpu;
    }
    const double quiet_from = t_last > t_busy ? t_last : t_busy;
    if (t_painted && t_now >= quiet_from + quiet) break;
    double until = t_painted ? quiet_from + quiet : deadline;
    if (until > t_sample + sample) until = t_sample + sample;
    if (until > deadline) until = deadline;
    if (t_now >= deadline) break;
    if (!next_event(&e, until, &at)) continue;
    if (!next_win && program_window(&e, root) && e.xmap.window != win) {
      next_win = e.xmap.window;
      next_mapped = next_last = at;
      next_damage = XDamageCreate(dpy, next_win, XDamageReportNonEmpty);
      XSync(dpy, False);
      continue;
    }
    if (next_win && is_damage(&e) && ((XDamageNotifyEvent*)&e)->damage == next_damage) {
      XDamageSubtract(dpy, next_damage, None, None);
      if (grab(&next_g, next_win)) {
        next_last = at;
        if (!next_painted && has_content(&next_g)) next_painted = at;
        if (want_region && !next_shown &&
            region_has_content(&next_g, (int)(next_g.w * region[0]), (int)(next_g.h * region[1]),
                               (int)(next_g.w * region[2]), (int)(next_g.h * region[3])))
          next_shown = at;
      }
      continue;
    }
    if (window_left(&e, win)) {
      if (!t_early_mapped) {
        t_early_mapped = t_mapped;
        t_early_painted = t_painted;
      }
      XDamageDestroy(dpy, damage);
      win = 0;
      t_painted = t_shown = 0;
      if (next_win) {
        win = next_win;
        damage = next_damage;
        t_mapped = next_mapped;
        t_painted = next_painted;
        t_shown = next_shown;
        next_win = 0;
      }
      while (!win) {
        if (!next_event(&e, deadline, &at)) die("the window went and no other was mapped");
        if (!program_window(&e, root)) continue;
        win = e.xmap.window;
        t_mapped = next_last = at;
        damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
      }
      XSelectInput(dpy, win, StructureNotifyMask);
      XSync(dpy, False);
      t_last = next_last;
      t_busy = t_mapped;
      free(last.bytes);
      last = (Snapshot){0};
      if (grab(&g, win)) {
        snapshot(&last, &g);
        if (!t_painted && has_content(&g)) t_painted = now_ms();
        SHOWN(now_ms());
      }
      continue;
    }
    if (!is_damage(&e)) continue;
    XDamageSubtract(dpy, damage, None, None);
    if (!grab(&g, win)) continue;
    if (last.bytes && !differs(&last, &g)) continue;
    snapshot(&last, &g);
    t_last = at;
    if (!t_painted && has_content(&g)) t_painted = at;
    SHOWN(at);
  }
  if (!t_painted) die("the window never showed a frame");
  printf("mapped %.1f\npainted %.1f\nsettled %.1f\n", t_mapped - t_exec, t_painted - t_exec, t_last - t_exec);
  if (t_early_mapped) printf("early_mapped %.1f\n", t_early_mapped - t_exec);
  if (t_early_painted) printf("early_painted %.1f\n", t_early_painted - t_exec);
  if (want_region && t_shown) printf("shown %.1f\n", t_shown - t_exec);
  fflush(stdout);

  /* Keys. */
  if (keys > 0) {
    if (click_fx >= 0) {
      click_at(win, click_fx, click_fy);
      double still = now_ms();
      for (;;) {
        if (!next_event(&e, still + 500, &at)) break;
        if (is_damage(&e)) {
          XDamageSubtract(dpy, damage, None, None);
          still = at;
        }
      }
    }
    int missed = 0;
    for (int k = 0; k < keys; ++k) {
      /* Still: nothing pending, the pixels as they are before the key. */
      while (XPending(dpy)) XNextEvent(dpy, &e);
      XDamageSubtract(dpy, damage, None, None);
      if (!grab(&g, win)) die("the window went away");
      snapshot(&last, &g);
      press(k % 2 == 0 ? XK_a : XK_BackSpace);
      const double t_key = now_ms();
      XFlush(dpy);
      double changed = 0;
      while (!changed) {
        if (!next_event(&e, t_key + 2000, &at)) break;
        if (!is_damage(&e)) continue;
        XDamageSubtract(dpy, damage, None, None);
        if (grab(&g, win) && differs(&last, &g)) changed = at;
      }
      if (changed) printf("key %.3f\n", changed - t_key);
      else ++missed;
      /* Until the window is still again. */
      double still = now_ms();
      const double wait = 40 + rand() % 17;
      for (;;) {
        if (!next_event(&e, still + wait, &at)) break;
        if (is_damage(&e)) {
          XDamageSubtract(dpy, damage, None, None);
          still = at;
        }
      }
    }
    printf("key_missed %d\n", missed);
  }

  /* A burst: a key every 20 ms whatever the window does; every change is timed. */
  if (burst > 0) {
    while (XPending(dpy)) XNextEvent(dpy, &e);
    XDamageSubtract(dpy, damage, None, None);
    if (!grab(&g, win)) die("the window went away");
    snapshot(&last, &g);
    const double t_first = now_ms();
    double t_change = t_first, gap = 0, t_last_key = t_first;
    int sent = 0;
    for (;;) {
      const double t_now = now_ms();
      if (sent < burst && t_now >= t_first + 20.0 * sent) {
        press(sent % 2 == 0 ? XK_a : XK_BackSpace);
        XFlush(dpy);
        t_last_key = t_now;
        ++sent;
        continue;
      }
      /* After the last key: until nothing changes for 2 s. */
      const double until = sent < burst ? t_first + 20.0 * sent : t_change + 2000;
      if (!next_event(&e, until, &at)) {
        if (sent < burst) continue;
        break;
      }
      if (!is_damage(&e)) continue;
      XDamageSubtract(dpy, damage, None, None);
      if (!grab(&g, win) || !differs(&last, &g)) continue;
      snapshot(&last, &g);
      if (at - t_change > gap) gap = at - t_change;
      t_change = at;
    }
    printf("burst_gap %.1f\nburst_lag %.1f\n", gap, t_change - t_last_key);
  }
  fflush(stdout);
  grab_free(&g);
  kill(child, SIGTERM);
  for (int n = 0; n < 100 && waitpid(child, NULL, WNOHANG) == 0; ++n) usleep(50000);
  if (waitpid(child, NULL, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
  }
  XCloseDisplay(dpy);
  return 0;
}
