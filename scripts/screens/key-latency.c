/* Types into an X11 window, "x" and a space by turns, and times each press until the
 * window's pixels in a band of rows change, the way a person sees the key arrive.
 *   key-latency <window id> <presses> <pause ms> <band top> <band height>
 * Prints the median, p99 and longest time in ms, and how many presses took longer than
 * 100 ms. The band should hold the lines typed into and nothing that changes on its own. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void pause_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (double)(time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&t, NULL);
}

/* The band's pixels, or NULL when the window cannot be read. */
static char* band(Display* d, Window w, int top, int width, int height, size_t* size) {
  XImage* img = XGetImage(d, w, 0, top, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!img) return NULL;
  *size = (size_t)img->bytes_per_line * (size_t)img->height;
  char* out = malloc(*size);
  memcpy(out, img->data, *size);
  XDestroyImage(img);
  return out;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: key-latency <window id> <presses> <pause ms> <band top> <band height>\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "key-latency: no display\n");
    return 1;
  }
  Window w = (Window)strtoul(argv[1], NULL, 0);
  int presses = atoi(argv[2]);
  double pause = atof(argv[3]);
  int top = atoi(argv[4]), height = atoi(argv[5]);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d, w, &attrs) || presses <= 0) return 1;
  const KeyCode keys[2] = {XKeysymToKeycode(d, XK_x), XKeysymToKeycode(d, XK_space)};
  double* took = calloc((size_t)presses, sizeof(double));
  int done = 0;
  for (; done < presses; ++done) {
    size_t size = 0, now_size = 0;
    char* before = band(d, w, top, attrs.width, height, &size);
    if (!before) break;
    double start = now_ms();
    XTestFakeKeyEvent(d, keys[done % 2], True, CurrentTime);
    XTestFakeKeyEvent(d, keys[done % 2], False, CurrentTime);
    XFlush(d);
    /* Polls until the band changes, for at most 5 s. */
    for (;;) {
      char* cur = band(d, w, top, attrs.width, height, &now_size);
      int changed = cur && (now_size != size || memcmp(cur, before, size) != 0);
      free(cur);
      if (changed || now_ms() - start > 5000) break;
      pause_ms(0.5);
    }
    took[done] = now_ms() - start;
    free(before);
    if (took[done] > 5000) {
      fprintf(stderr, "key-latency: press %d did not change the band in 5 s\n", done + 1);
      return 1;
    }
    pause_ms(pause);
  }
  if (done == 0) return 1;
  int slow = 0;
  for (int i = 0; i < done; ++i) slow += took[i] > 100;
  qsort(took, (size_t)done, sizeof(double), by_value);
  int p99 = (int)((double)done * 0.99);
  if (p99 >= done) p99 = done - 1;
  printf("presses %d  median %.1f ms  p99 %.1f ms  longest %.1f ms  over 100 ms: %d\n", done, took[done / 2],
         took[p99], took[done - 1], slow);
  free(took);
  XCloseDisplay(d);
  return 0;
}
