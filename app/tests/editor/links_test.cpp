// Link addresses (what a field accepts, what is stored and what reaches the system opener)
// and the link panel's submit on the real editor.
#include <re2/re2.h>

#include "editor/blocks/link_rules.h"
#include "editor/blocks/link_ui.h"
#include "fixture.h"
#include "ui/text_field.h"

namespace ed_test {
namespace links_test {

namespace link = editor::link;
using editor::core::Pos;

TEST(LinkRules, InputEmailAndNormalForm) {
  struct Case {
    std::string text;
    bool input, email;
    std::string normal;
  };
  const Case cases[] = {
      {"example.com", true, false, "http://example.com"},
      {"WWW.Example.COM/a/b?q=1&r=2", true, false, "http://WWW.Example.COM/a/b?q=1&r=2"},
      {"HTTPS://Example.com/X", true, false, "HTTPS://Example.com/X"},
      {"localhost:8080", true, false, "http://localhost:8080"},
      {"192.168.1.1", false, false, "http://192.168.1.1"},
      {"http://192.168.1.1:8080/p", true, false, "http://192.168.1.1:8080/p"},
      {"me@mail.com", true, true, "mailto:me@mail.com"},
      {"me@mail.x", false, false, "http://me@mail.x"},
      {"mailto:me@mail.abc", true, true, "mailto:me@mail.abc"},
      {"me@mail.abc", true, false, "http://me@mail.abc"},
      {"vscode://host", true, false, "vscode://host"},
      {"git://host/repo", true, false, "git://host/repo"},
      {"ftp.example.com", true, false, "http://ftp.example.com"},
      {"data:me@mail.com", false, false, "data:me@mail.com"},
      {"DATA:me@mail.com", false, false, "DATA:me@mail.com"},
      {"word", false, false, "http://word"},
      {"", false, false, "http://"},
      {"example.com\n", false, false, "http://example.com\n"},
      {"file:///x#git://a", false, false, "file:///x#git://a"},
      {"smb://host/share", false, false, "smb://host/share"},
      {"/etc/passwd", false, false, "/etc/passwd"},
      {"example.com:8080/a", true, false, "http://example.com:8080/a"},
      {"nfs://h/x", true, false, "nfs://h/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(link::is_link_input(c.text), c.input);
    EXPECT_EQ(link::is_email(c.text), c.email);
    EXPECT_EQ(link::normalize(c.text), c.normal);
  }
}

TEST(LinkRules, OnlyKnownSchemesReachTheOpener) {
  struct Case {
    std::string address;
    // An empty optional means that nothing is handed to the opener.
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://a.com", "https://a.com"},
      {"Example.com", "http://Example.com"},
      {"me@mail.com", "mailto:me@mail.com"},
      {"ftp://files.org/x", "ftp://files.org/x"},
      {"svn://repo", "svn://repo"},
      {"file:///x#git://a", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"smb://host/share", std::nullopt},
      {"nfs://h/x", std::nullopt},
      {"sftp://h/x", std::nullopt},
      {"ftps://h/x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(link::external_address(c.address), c.opened);
  }
}

TEST(LinkRules, SearchPatternAndQueryEncoding) {
  EXPECT_TRUE(RE2::PartialMatch("see example.org now", link::CONTAINS_RE()));
  EXPECT_FALSE(RE2::PartialMatch("see example.abc now", link::CONTAINS_RE())) << "no scheme: listed labels only";
  // With a scheme in front the label need not be a listed one.
  EXPECT_TRUE(RE2::PartialMatch("http://example.abc", link::CONTAINS_RE()));
  // Encoding works on the UTF-8 bytes, so the one Chinese character gives three escapes, and a
  // space becomes "%20" rather than "+".
  EXPECT_EQ(link::encode_query("a b/中"), "a%20b%2F%E4%B8%AD");
  // These characters stay as they are, the same set that JavaScript's encodeURIComponent leaves
  // alone.
  EXPECT_EQ(link::encode_query("!'()*-._~Az9"), "!'()*-._~Az9");
  const std::string web = link::web_search_address("a b");
  // rfind with position 0 can match at the start alone, so this is a test for the prefix.
  EXPECT_EQ(web.rfind("https://", 0), 0u);
  EXPECT_NE(web.find("/s?wd=a%20b"), std::string::npos);
}

// The text is "abcdefg": plain up to 2, X from 2 to 6 in two runs, Y from 6 to 7. A hit covers its
// start but not its end, so offset 6, where X and Y meet, belongs to Y, and offset 7 to nothing.
TEST(LinkRules, LinkAtJoinsTouchingRunsOfOneAddress) {
  model::Marks x, y;
  x.set_link("X");
  y.set_link("Y");
  model::RichText t;
  t.push("ab", model::Marks());
  t.push("cd", x);
  t.push("ef", x);
  t.push("g", y);
  // The loop goes up to 7, the length of the text, to include the position behind the last
  // character.
  for (size_t off = 0; off <= 7; ++off) {
    SCOPED_TRACE(off);
    auto hit = link::link_at(t, off);
    if (off >= 2 && off < 6) {
      ASSERT_TRUE(hit);
      EXPECT_EQ(std::tuple(hit->start, hit->end, hit->address), std::tuple(size_t(2), size_t(6), std::string("X")));
    } else if (off == 6) {
      ASSERT_TRUE(hit);
      EXPECT_EQ(std::tuple(hit->start, hit->end, hit->address), std::tuple(size_t(6), size_t(7), std::string("Y")));
    } else {
      EXPECT_FALSE(hit);
    }
  }
}

class LinkPanel : public EditorTest {
 protected:
  // Replaces the whole content of one panel field, true for the label and false for the address.
  // The fields live in the editor's link state, so they are reached through the editor and not
  // through the window.
  void set_field(bool text_field, const std::string& s) {
    update([&](Editor& e, Editor::Cx& cx) {
      auto& f = text_field ? editor::link::ui(e).text_field : editor::link::ui(e).url_field;
      f.update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) { tf.set_text(s, fcx); });
    });
  }
  void submit() {
    act([](Editor& e, gui::Window& win, Editor::Cx& cx) { link::submit_link(e, win, cx); });
  }
  void open_from_selection() {
    act([](Editor& e, gui::Window& win, Editor::Cx& cx) { link::link_from_selection(e, win, cx); });
  }
  // The block must exist and hold text, because the result of text_of is used without a check.
  std::optional<std::string> link_of(BlockId b, size_t offset) {
    auto hit = link::link_at(*core().text_of(b), offset);
    return hit ? std::optional(hit->address) : std::nullopt;
  }
};

// "brave" takes the bytes 6 to 11. The test follows one panel through a refused address and an
// accepted one, and then takes the link back by undo.
TEST_F(LinkPanel, SelectionLinksExactlyItsRange) {
  open(doc("T", {para("hello brave world")}));
  BlockId b = top(0);
  select(b, 6, b, 11);
  open_from_selection();
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(editor::view::Menu::Kind::Link));
  EXPECT_EQ(get().menus().menu()->sub, 1u) << "a selection opens the address-only panel";
  set_field(false, "not a link");
  submit();
  EXPECT_TRUE(get().menus().menu()) << "an address that is no link input keeps the panel open";
  set_field(false, "  example.com ");
  submit();
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(text_of(b), "hello brave world");
  EXPECT_EQ(link_of(b, 5), std::nullopt);
  auto hit = link::link_at(*core().text_of(b), 6);
  ASSERT_TRUE(hit);
  EXPECT_EQ(std::tuple(hit->start, hit->end, hit->address), std::tuple(size_t(6), size_t(11), std::string("http://example.com")));
  // Offset 11 is the end of the link and so already outside it, as offset 5 is before it.
  EXPECT_EQ(link_of(b, 11), std::nullopt);
  // After the submit the selection is gone and the caret stands behind the linked word.
  EXPECT_EQ(core().selection().head, (Pos{b, 11}));
  EXPECT_EQ(core().selection().anchor, (Pos{b, 11}));
  // One undo restores the plain text.
  update([](Editor& e, Editor::Cx&) { e.edit().undo(); });
  EXPECT_EQ(link_of(b, 6), std::nullopt);
}

TEST_F(LinkPanel, CaretInALinkEditsTheWholeLinkAndAnUnchangedSubmitAddsNoUndoStep) {
  model::Marks linked;
  linked.set_link("http://a.com");
  model::Block p = para("");
  // The text is started afresh so that the block holds exactly the two runs pushed next: "go "
  // from 0 to 3 and the linked "there" from 3 to 8.
  p.text = model::RichText();
  p.text.push("go ", model::Marks());
  p.text.push("there", linked);
  open(doc("T", {p}));
  BlockId b = top(0);
  caret(b, 5);
  open_from_selection();
  ASSERT_TRUE(get().menus().menu());
  EXPECT_EQ(get().menus().menu()->sub, 0u);
  // The menu carries the range of the whole link, 3 to 8, although the caret stood inside it at 5.
  // The submit works on that range.
  EXPECT_EQ(std::pair(get().menus().menu()->a, get().menus().menu()->b), std::pair(uint64_t(3), uint64_t(8)));
  EXPECT_EQ(editor::link::ui(get()).text_field.read(t.app()).text, "there");
  EXPECT_EQ(editor::link::ui(get()).url_field.read(t.app()).text, "http://a.com");
  // The depth of the undo stack is kept as the base for both submits: the first must leave it
  // alone, the second must add one.
  const size_t undo = core().undo_stack().size();
  submit();
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(core().undo_stack().size(), undo) << "nothing changed, no undo step";
  // Changing the label replaces the text and keeps the link on it.
  caret(b, 4);
  open_from_selection();
  // The address field is left as the panel filled it, so the label is the only difference.
  set_field(true, "here now");
  submit();
  EXPECT_EQ(text_of(b), "go here now");
  auto hit = link::link_at(*core().text_of(b), 3);
  ASSERT_TRUE(hit);
  // The new label has 8 bytes, so the link now ends at 3 + 8 = 11.
  EXPECT_EQ(std::tuple(hit->start, hit->end, hit->address), std::tuple(size_t(3), size_t(11), std::string("http://a.com")));
  // Replacing the text and linking it again count as a single step for the user.
  EXPECT_EQ(core().undo_stack().size(), undo + 1);
}

TEST_F(LinkPanel, AnAddressAloneAtTheCaretBecomesItsOwnText) {
  open(doc("T", {para("ab")}));
  BlockId b = top(0);
  caret(b, 2);
  open_from_selection();
  // The label stays empty, so the address as typed becomes the text, while the stored link has
  // "mailto:" in front.
  set_field(false, "me@mail.com");
  submit();
  EXPECT_EQ(text_of(b), "abme@mail.com");
  EXPECT_EQ(link_of(b, 2), std::optional<std::string>("mailto:me@mail.com"));
  // A bare host with an unlisted top-level label passes and is stored with "http://".
  caret(b, 0);
  open_from_selection();
  set_field(false, "me@mail.abc");
  submit();
  // The second address goes in at offset 0, in front of the first, and pushes the rest along
  // unchanged.
  EXPECT_EQ(text_of(b), "me@mail.abcabme@mail.com");
  EXPECT_EQ(link_of(b, 0), std::optional<std::string>("http://me@mail.abc"));
  EXPECT_FALSE(get().toast());
}

// The refusal comes at opening, before there is a panel to submit.
TEST_F(LinkPanel, CodeBlocksOpenNoPanel) {
  open(doc("T", {of(K::Code{}, "x = 1")}));
  caret(top(0), 1);
  open_from_selection();
  EXPECT_FALSE(get().menus().menu());
}

}  // namespace links_test
}  // namespace ed_test
