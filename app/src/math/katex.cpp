#include "math/katex.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The engine's module and its bytecode, compiled ahead of time so that loading takes a
// fraction of what compiling the source at start-up would, are in this library's resources.
static void register_engine_resources() {
  Q_INIT_RESOURCE(velto_katex);
  Q_INIT_RESOURCE(qmlcache_velto_katex);
}

namespace editor::math::katex {

namespace {

using Clock = std::chrono::steady_clock;

struct Request {
  std::string_view source;
  bool display = false;
  Output output = Output::Html;
  enum class State : uint8_t { Queued, Running, Done } state = State::Queued;
  Clock::time_point started;
  std::optional<std::string> result;
};

// Interrupting a script while it runs compiled machine code crashes Qt 6.4's engine; in the
// bytecode interpreter interruption is safe, and the engine's scripts run about as fast there.
// The setting is read when an engine is created, so it is made before the thread starts.
void force_interpreter() {
  if (!qEnvironmentVariableIsSet("QV4_FORCE_INTERPRETER")) qputenv("QV4_FORCE_INTERPRETER", "1");
}

std::atomic<bool> thread_started{false};

class MathThread {
 public:
  MathThread() {
    thread_started = true;
    force_interpreter();
    // Qt takes the first thread that asks for its thread data as the main thread: the caller
    // (the program's main thread) asks before the engine's thread can.
    (void)QThread::currentThread();
    thread_ = std::thread([this] { run(); });
  }
  ~MathThread() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      if (engine_) engine_->setInterrupted(true);
    }
    cv_.notify_all();
    thread_.join();
  }

  std::optional<std::string> render(std::string_view source, bool display, Output output) {
    Request r;
    r.source = source;
    r.display = display;
    r.output = output;
    std::unique_lock lock(mu_);
    if (stopping_) return std::nullopt;
    queue_.push_back(&r);
    cv_.notify_all();
    cv_.wait(lock, [&] { return r.state != Request::State::Queued; });
    auto deadline = r.started + limit_.load();
    if (!cv_.wait_until(lock, deadline, [&] { return r.state == Request::State::Done; })) {
      // Still running on the math thread: stop the script; it then fails like any error.
      if (current_ == &r && engine_) engine_->setInterrupted(true);
      cv_.wait(lock, [&] { return r.state == Request::State::Done; });
    }
    return std::move(r.result);
  }

  std::atomic<std::chrono::nanoseconds> limit_{std::chrono::seconds(1)};
  std::atomic<uint64_t> calls_{0};

 private:
  void run() {
    register_engine_resources();
    QJSEngine engine;
    QJSValue module = engine.importModule(QStringLiteral(":/katex/katex.mjs"));
    QJSValue katex = module.isError() ? QJSValue() : module.property(QStringLiteral("default"));
    QJSValue fn = katex.property(QStringLiteral("renderToString"));
    const bool ready = fn.isCallable();
    {
      std::lock_guard lock(mu_);
      engine_ = &engine;
    }
    while (true) {
      Request* r = nullptr;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        r = queue_.front();
        queue_.pop_front();
        r->state = Request::State::Running;
        r->started = Clock::now();
        current_ = r;
      }
      cv_.notify_all();
      std::optional<std::string> out;
      if (ready) {
        calls_.fetch_add(1, std::memory_order_relaxed);
        QJSValue opts = engine.newObject();
        opts.setProperty(QStringLiteral("displayMode"), r->display);
        opts.setProperty(QStringLiteral("output"),
                         r->output == Output::Html ? QStringLiteral("html") : QStringLiteral("mathml"));
        opts.setProperty(QStringLiteral("throwOnError"), true);
        // The source travels as a string argument; it never becomes script text.
        QString src = QString::fromUtf8(r->source.data(), static_cast<qsizetype>(r->source.size()));
        QJSValue v = fn.callWithInstance(katex, {QJSValue(src), opts});
        if (!v.isError() && v.isString()) out = v.toString().toStdString();
      }
      {
        std::lock_guard lock(mu_);
        current_ = nullptr;
        engine.setInterrupted(false);
        r->result = std::move(out);
        r->state = Request::State::Done;
      }
      cv_.notify_all();
    }
    std::lock_guard lock(mu_);
    engine_ = nullptr;
    for (Request* r : queue_) r->state = Request::State::Done;
    queue_.clear();
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Request*> queue_;
  bool stopping_ = false;
  QJSEngine* engine_ = nullptr;
  Request* current_ = nullptr;
  std::thread thread_;
};

MathThread& math_thread() {
  static MathThread t;
  return t;
}

}  // namespace

std::optional<std::string> render(std::string_view source, bool display, Output output) {
  return math_thread().render(source, display, output);
}

void start() { math_thread(); }
bool started() { return thread_started.load(); }

void set_time_limit(std::chrono::nanoseconds limit) { math_thread().limit_ = limit; }
std::chrono::nanoseconds time_limit() { return math_thread().limit_; }

uint64_t calls() { return math_thread().calls_.load(); }

}  // namespace editor::math::katex
