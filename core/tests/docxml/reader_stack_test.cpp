// Reading documents nested up to the reader's limit on a thread with a small stack: the save
// queue, the listing and the import read documents on pool threads, whose stacks are far
// smaller than the main thread's.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"

namespace docxml {
namespace reader_stack_test {

// Sanitizers, and code compiled without optimisation (the destructors this file instantiates),
// keep every frame several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr std::size_t kStack = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStack = 1024 * 1024;
#else
constexpr std::size_t kStack = 256 * 1024;
#endif
#else
constexpr std::size_t kStack = 256 * 1024;
#endif

// Runs `f` on a new thread with a stack of `size` bytes and waits for it.
void on_small_stack(std::size_t size, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

std::string nest(std::string_view open, std::string_view close, std::size_t n, std::string_view inner = "x") {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < n; ++i) s += close;
  return s;
}

struct Case {
  const char* name;
  std::string text;
  bool reads;  // false: refused with an error, still without running out of stack
};

TEST(ReaderStack, DocumentsAtTheLimitReadOnASmallStack) {
  const std::size_t n = kMaxDepth - 2;
  const Case cases[] = {
      {"quotes", nest("<blockquote>", "</blockquote>", n), true},
      {"callouts", nest("<callout>", "</callout>", n), true},
      {"paragraphs in paragraphs", nest("<p>", "</p>", n), false},
      {"items in items", nest("<li>", "</li>", n), false},
      {"lists in lists", nest("<ul><li>", "</li></ul>", n / 2), false},
      {"tables in cells", nest("<table><tr><td>", "</td></tr></table>", n / 3), false},
      {"columns in grids", nest("<grid><column>", "</column></grid>", n / 2), true},
      {"unknown elements", nest("<box>", "</box>", n), true},
      {"spans in a paragraph", "<p>" + nest("<span text-color=\"red\">", "</span>", n - 1) + "</p>", true},
      {"bold in a paragraph", "<p>" + nest("<b>", "</b>", n - 1) + "</p>", true},
      {"links in a title", "<title>" + nest("<a href=\"u\">", "</a>", n - 1) + "</title>", true},
      {"an object in a paragraph", "<p>" + nest("<mention>", "</mention>", n - 1) + "</p>", true},
      {"elements in code", "<pre>" + nest("<i>", "</i>", n - 1) + "</pre>", true},
      {"a raw figure", nest("<figure>", "</figure>", n), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    std::string error;
    on_small_stack(kStack, [&] {
      auto doc = parse(c.text);
      ok = doc.ok();
      if (!ok) error = doc.error();
    });
    if (c.reads) {
      EXPECT_TRUE(ok) << error;
    } else if (!ok) {
      EXPECT_NE(error.find("nested"), std::string::npos) << error;
    }
  }
}

}  // namespace reader_stack_test
}  // namespace docxml
