#pragma once
// Small pictures made in memory, a library in a temporary folder, and a loopback HTTP
// server that answers fixed routes and counts the requests it got.
#include <QBuffer>
#include <QImage>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "editor/fixture.h"

namespace pictures_test {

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
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  s += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return s;
}

// A w × h RGB PNG of one colour, written row by row so that no picture of that size is ever
// held (a 100-megapixel one takes well under a second); Adam7-interlaced when asked.
inline void write_large_png(const std::filesystem::path& to, uint32_t w, uint32_t h, bool interlaced = false) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  };
  std::ofstream out(to, std::ios::binary);
  auto chunk = [&](const char* type, const std::string& data) {
    std::string c;
    be32(c, uint32_t(data.size()));
    c += type;
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(c.size() - 4));
    be32(c, uint32_t(crc));
    out.write(c.data(), std::streamsize(c.size()));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += std::string{8, 2, 0, 0, char(interlaced ? 1 : 0)};  // 8 bits, RGB
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 1);
  std::string idat;
  std::string buffer(1 << 16, '\0');
  auto feed = [&](const std::string& row, bool last) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  // The passes' origins and steps; a plain picture is one pass of every pixel.
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 0, 1, 1}};
  for (const Pass& p : passes) {
    const uint32_t pw = w > p.x ? (w - p.x + p.dx - 1) / p.dx : 0, ph = h > p.y ? (h - p.y + p.dy - 1) / p.dy : 0;
    if (!pw || !ph) continue;
    std::string row(1 + 3 * size_t(pw), '\x60');
    row[0] = 0;  // no filter
    for (uint32_t y = 0; y < ph; ++y) feed(row, false);
  }
  feed(std::string(), true);
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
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
