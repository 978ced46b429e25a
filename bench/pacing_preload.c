/* Loaded into nginx with LD_PRELOAD by the benchmarks: every connection that nginx accepts is paced
 * by TCP itself to TROVANE_PACING_RATE bytes a second (SO_MAX_PACING_RATE, which since Linux 4.20
 * TCP honours on its own, without the fq queueing discipline, on loopback too). Unlike nginx's
 * limit_rate, which lets the first second of every request through at full speed and then sends
 * in bursts, the rate holds from the first byte of each connection and of each response on it.
 * The rate is read once, as the library loads: nginx clears the environment of its workers. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>

static unsigned int pacing_rate;

__attribute__((constructor)) static void read_rate(void) {
  const char* text = getenv("TROVANE_PACING_RATE");
  if (text) pacing_rate = (unsigned int)strtoul(text, NULL, 10);
}

static int paced(int fd) {
  if (fd >= 0 && pacing_rate > 0) {
    setsockopt(fd, SOL_SOCKET, SO_MAX_PACING_RATE, &pacing_rate, sizeof pacing_rate);
  }
  return fd;
}

int accept(int fd, struct sockaddr* address, socklen_t* length) {
  static int (*real)(int, struct sockaddr*, socklen_t*);
  if (!real) real = (int (*)(int, struct sockaddr*, socklen_t*))dlsym(RTLD_NEXT, "accept");
  return paced(real(fd, address, length));
}

int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags) {
  static int (*real)(int, struct sockaddr*, socklen_t*, int);
  if (!real) real = (int (*)(int, struct sockaddr*, socklen_t*, int))dlsym(RTLD_NEXT, "accept4");
  return paced(real(fd, address, length, flags));
}
