/* What the measuring tools read of a watched process's work. Included by the watchers, each built
   from its one source file with cc. */
#ifndef VELTO_SCRIPTS_PROC_CPU_H
#define VELTO_SCRIPTS_PROC_CPU_H

#include <dirent.h>
#include <stdio.h>
#include <sys/types.h>

/* The processor time of every thread of a process so far, in milliseconds (the scheduler's own
   count, finer than the clock ticks of /proc/PID/stat); -1 when it cannot be read. */
static double cpu_ms(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* dir = opendir(path);
  if (!dir) return -1;
  double total = 0;
  struct dirent* d;
  while ((d = readdir(dir))) {
    if (d->d_name[0] == '.') continue;
    char stat_path[320];
    snprintf(stat_path, sizeof stat_path, "/proc/%d/task/%s/schedstat", (int)pid, d->d_name);
    FILE* f = fopen(stat_path, "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (fscanf(f, "%llu", &ns) == 1) total += (double)ns / 1e6;
    fclose(f);
  }
  closedir(dir);
  return total;
}

#endif
