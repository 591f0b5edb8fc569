/*
 * Lets picture tests build image bytes and fetch them over real HTTP without leaving the machine.
 * The constructor of HttpServer listens first and then starts one thread, so url() is usable at
 * once and routes may be added or replaced while it runs. That thread takes one connection at a
 * time: it reads the request head, counts the path and copies its route under the mutex, then
 * replies and closes. A path with no route gets a 404 and is counted too.
 */
#pragma once
// Small pictures made in memory, a library in a temporary folder, and a loopback HTTP
// server that answers fixed routes and counts the requests it got.
#include <QBuffer>
#include <QImage>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "editor/fixture.h"
#include "testing/pictures/large_png.h"

namespace pictures_test {

using velto_testing::write_large_png;

// The encoded bytes of a w × h picture in a format Qt writes ("PNG", "JPG", "BMP").
inline std::string encoded(int w, int h, const char* format = "PNG", QColor fill = Qt::red) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return std::string(out.constData(), size_t(out.size()));
}

// A PNG header that declares a size, with no pixel data behind it.
inline std::string png_header(uint32_t w, uint32_t h) {
  // The length is given because the literal holds NUL bytes that would end a C string: 8 of
  // signature, 4 of chunk length and 4 of chunk type make 16.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Big-endian, as PNG stores numbers: 300 becomes 00 00 01 2C.
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  s += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return s;
}

struct Response {
  int status = 200;
  std::string body;
  std::string location;  // a redirect's target
  bool no_length = false;
};

class HttpServer {
 public:
  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    // Set before the socket is shut down, which makes a waiting accept fail and serve() return, so
    // the join can finish.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void route(const std::string& path, Response r) {
    std::lock_guard lk(mu_);
    routes_[path] = std::move(r);
  }
  int hits(const std::string& path) {
    std::lock_guard lk(mu_);
    return hits_[path];
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      // For "GET /a.png HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
      // 4.
      size_t sp = req.find(' '), sp2 = req.find(' ', sp + 1);
      std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, sp2 - sp - 1);
      Response r{404, "not found", "", false};
      {
        std::lock_guard lk(mu_);
        ++hits_[path];
        if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
      }
      std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
      if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
      // Without a length the client can tell the body's end only by the connection closing.
      if (!r.no_length) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
      head += "\r\n";
      std::string all = head + r.body;
      size_t sent = 0;
      while (sent < all.size()) {
        ssize_t n = ::send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      ::shutdown(c, SHUT_WR);
      // Reads until the client closes, since closing with unread input can reset the connection
      // and lose the reply's tail.
      while (::read(c, buf, sizeof buf) > 0) {
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, Response> routes_;
  std::map<std::string, int> hits_;
};

}  // namespace pictures_test
