#pragma once
// A print server of the tests' own on a local socket, speaking just enough of the print
// system's protocol (IPP over HTTP) to take, refuse or never answer a job, or to stay silent
// from the first request: the real client library talks to it as to any print server.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace print_server {

class FakePrintServer {
 public:
  enum class Mode { TakesJobs, RefusesJobs, StallsOnJobs, Silent };

  FakePrintServer(const std::filesystem::path& socket, Mode mode, std::string refusal = {})
      : path_(socket), mode_(mode), refusal_(std::move(refusal)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    ::unlink(path_.c_str());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePrintServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    {
      std::lock_guard lock(mu_);
      for (int c : clients_) ::shutdown(c, SHUT_RDWR);
    }
    thread_.join();
    ::unlink(path_.c_str());
  }
  std::string server() const { return path_.string(); }
  // The operations asked for, in order (IPP operation ids).
  std::vector<int> operations() {
    std::lock_guard lock(mu_);
    return ops_;
  }
  // Bytes of documents received.
  size_t document_bytes() {
    std::lock_guard lock(mu_);
    return document_;
  }

  static constexpr int GET_DEFAULT = 0x4001, CREATE_JOB = 0x0005, SEND_DOCUMENT = 0x0006;

 private:
  void serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      {
        std::lock_guard lock(mu_);
        clients_.push_back(c);
      }
      // One client connection at a time, its requests in turn.
      while (!stop_ && handle(c)) {
      }
      std::lock_guard lock(mu_);
      std::erase(clients_, c);
      ::close(c);
    }
  }

  // Reads one request and answers it; false when the connection ends or must stay silent.
  bool handle(int c) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!read_some(c, head)) return false;
    }
    const size_t end = head.find("\r\n\r\n") + 4;
    std::string body = head.substr(end);
    head.resize(end);
    if (mode_ == Mode::Silent) return hold(c);
    if (head.find("Expect: 100-continue") != std::string::npos) send_all(c, "HTTP/1.1 100 Continue\r\n\r\n");
    if (const size_t at = head.find("Content-Length: "); at != std::string::npos) {
      const size_t length = std::stoul(head.substr(at + 16));
      while (body.size() < length)
        if (!read_some(c, body)) return false;
    } else if (head.find("chunked") != std::string::npos) {
      if (!dechunk(c, body)) return false;
    }
    if (body.size() < 8) return false;
    const int op = uint8_t(body[2]) << 8 | uint8_t(body[3]);
    const std::string request_id = body.substr(4, 4);
    {
      std::lock_guard lock(mu_);
      ops_.push_back(op);
      if (op == SEND_DOCUMENT) document_ += body.size() - ipp_length(body);
    }
    if (op == CREATE_JOB && mode_ == Mode::StallsOnJobs) return hold(c);
    if (op == CREATE_JOB && mode_ == Mode::RefusesJobs) {
      answer(c, 0x0506, request_id, text_attribute(0x41, "status-message", refusal_));  // not accepting jobs
      return true;
    }
    std::string more;
    if (op == CREATE_JOB || op == SEND_DOCUMENT) {
      more += '\x02';  // job attributes
      more += integer_attribute("job-id", 7);
      more += integer_attribute("job-state", 3);
    }
    answer(c, op == GET_DEFAULT ? 0x0406 : 0x0000, request_id, more);  // no default printer; else fine
    return true;
  }

  // Keeps the connection open without a word until the server stops.
  bool hold(int c) {
    std::string ignored;
    while (!stop_ && read_some(c, ignored)) ignored.clear();
    return false;
  }

  bool read_some(int c, std::string& into) {
    char buf[65536];
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, size_t(n));
    return true;
  }
  // Turns a chunked body (what has arrived of it in `body`) into its bytes.
  bool dechunk(int c, std::string& body) {
    std::string raw = std::move(body), out;
    size_t at = 0;
    for (;;) {
      size_t line;
      while ((line = raw.find("\r\n", at)) == std::string::npos)
        if (!read_some(c, raw)) return false;
      const size_t size = std::stoul(raw.substr(at, line - at), nullptr, 16);
      at = line + 2;
      while (raw.size() < at + size + 2)
        if (!read_some(c, raw)) return false;
      out += raw.substr(at, size);
      at += size + 2;
      if (size == 0) break;
    }
    body = std::move(out);
    return true;
  }
  // The length of the IPP message at the front of a body (the document follows it).
  static size_t ipp_length(const std::string& b) {
    size_t at = 8;
    while (at < b.size()) {
      const uint8_t tag = uint8_t(b[at]);
      if (tag == 0x03) return at + 1;
      if (tag < 0x10) {
        ++at;
        continue;
      }
      const size_t name = uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]);
      const size_t value = uint8_t(b[at + 3 + name]) << 8 | uint8_t(b[at + 4 + name]);
      at += 5 + name + value;
    }
    return b.size();
  }
  static std::string be16(size_t v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
  static std::string text_attribute(char tag, const std::string& name, const std::string& value) {
    return std::string(1, tag) + be16(name.size()) + name + be16(value.size()) + value;
  }
  static std::string integer_attribute(const std::string& name, uint32_t v) {
    return std::string(1, '\x21') + be16(name.size()) + name + be16(4) +
           std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }
  void answer(int c, int status, const std::string& request_id, const std::string& more) {
    std::string ipp = std::string("\x02\x00", 2) + be16(size_t(status)) + request_id;
    ipp += '\x01';  // operation attributes
    ipp += text_attribute('\x47', "attributes-charset", "utf-8");
    ipp += text_attribute('\x48', "attributes-natural-language", "en");
    ipp += more;
    ipp += '\x03';
    send_all(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
                    "\r\n\r\n" + ipp);
  }
  static void send_all(int c, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(c, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  std::filesystem::path path_;
  Mode mode_;
  std::string refusal_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<int> clients_;
  std::vector<int> ops_;
  size_t document_ = 0;
};

}  // namespace print_server
