// Every repair and removal the store makes, and every save it cannot make, leaves a line in
// the log that names the file.

#include <fcntl.h>

#include <mutex>

#include "docxml/docxml.h"
#include "store/claim.h"
#include "store/intent.h"
#include "store/log.h"
#include "store/records.h"
#include "test_util.h"

namespace repairs_log_test {

using namespace store_test;

// Collects the store's log lines while it lives.
class Lines {
 public:
  // Puts in a sink that copies each line, since the view it gets need not outlive the call, and
  // keeps the earlier sink for the destructor. The sink holds a pointer to this object, so the
  // object must stay where it is while the sink is set.
  Lines() {
    old_ = store::set_log_sink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Puts the earlier sink back before the members go away, so no later line reaches a destroyed
  // vector.
  ~Lines() { store::set_log_sink(std::move(old_)); }
  // The lines that hold every one of the parts.
  std::vector<std::string> with(std::initializer_list<std::string> parts) {
    // The sink takes the same lock, so a line logged from another thread cannot change the vector
    // during the search.
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      bool all = true;
      for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
      if (all) out.push_back(l);
    }
    return out;
  }
  std::string all() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  store::LogSink old_;
};

// Sets the access and modification times secs into the past, on a link itself and not on its
// target. A failed ASSERT leaves this helper but not the test that called it.
void age(const fs::path& p, std::int64_t secs) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  struct timespec times[2] = {{now - secs, 0}, {now - secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

using RepairsLog = StoreTest;

// Each case starts from an empty library, spoils one thing, opens the store and runs act if there
// is one. Exactly one log line must then hold both the phrase and the path.
TEST_F(RepairsLog, EachRepairAndRemovalIsLoggedWithItsPath) {
  struct Case {
    const char* name;
    // Spoils the library; returns the path the line must name.
    std::function<std::string(const fs::path& root)> spoil;
    // What the store then does (opening the library first in every case).
    std::function<void(store::Store&)> act;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a stale temporary file",
       [](const fs::path& root) {
         const fs::path p = root / "docs" / store::detail::new_temp_name("d.xml", 255);
         spit(p, "partial");
         // No claim is held here, so the file must be old to be removed; a new one could belong to
         // a write under way.
         age(p, 3600);
         return p.string();
       },
       nullptr, "removed a temporary file"},
      {"a damaged index with its backup",
       [](const fs::path& root) {
         store::Index index;
         index["d"] = store::Meta::fresh(5);
         spit(root / "index.json.bak", store::to_json(index));
         spit(root / "index.json", "{ damaged");
         // The damaged file is kept under a name that starts like this. The rest of the name is
         // not known beforehand, so the test looks for the prefix.
         return (root / "index.json.corrupt-").string();
       },
       nullptr, "restored from backup"},
      {"a damaged index without a backup",
       [](const fs::path& root) {
         // The same damage as above but with no index.json.bak beside it, which leads to a
         // different message.
         spit(root / "index.json", "{ damaged");
         return (root / "index.json.corrupt-").string();
       },
       nullptr, "no usable backup"},
      {"a loop of folders",
       [](const fs::path& root) {
         // The folder p lies in q and q lies in p, so following parents upwards from either one
         // would not end.
         store::Index index;
         index["p"] = store::Meta::fresh(5);
         index["p"].folder = "P";
         index["p"].parent = "q";
         index["q"] = store::Meta::fresh(5);
         index["q"].folder = "Q";
         index["q"].parent = "p";
         spit(root / "index.json", store::to_json(index));
         return (root / "index.json").string();
       },
       nullptr, "loop"},
      {"a link among the documents",
       [](const fs::path& root) {
         // The link's target is a readable document inside the library, so it is the link itself
         // that gets refused, not its content.
         spit(root / "elsewhere.xml", docxml::serialize(model::Document::make_default()));
         fs::create_directories(root / "docs");
         fs::create_symlink(root / "elsewhere.xml", root / "docs" / "l.xml");
         return (root / "docs" / "l.xml").string();
       },
       [](store::Store& s) { (void)s.list(); }, "Skipped a symbolic link"},
      {"a save that fails",
       [](const fs::path& root) {
         // A folder that is not empty stands under the document's file name, so the saved file
         // cannot take its place.
         fs::create_directories(root / "docs" / "blocked.xml" / "inside");
         return (root / "docs" / "blocked.xml").string();
       },
       [](store::Store& s) { EXPECT_FALSE(s.save("blocked", model::Document::make_default()).ok()); },
       "could not save"},
      {"a trash record whose file is gone",
       [](const fs::path& root) {
         store::TrashIndex trash;
         trash["gone"] = store::Trashed{store::Meta::fresh(5), 6, std::nullopt};
         spit(root / "trash" / "index.json", store::to_json(trash));
         return (root / "trash").string();
       },
       [](store::Store& s) { (void)s.list_trash(); }, "dropped the trash record of gone"},
      {"a record of intent cut short while written",
       [](const fs::path& root) {
         // The header line is whole but the JSON stops before its closing brace, which reads as a
         // write that never finished. Text without the header, as in the next case, is reported as
         // damaged instead.
         spit(root / ".intent", "velto-intent 1\n{\"operation\": \"delete\"");
         return (root / ".intent.corrupt-").string();
       },
       nullptr, "never finished"},
      {"a damaged record of intent",
       [](const fs::path& root) {
         spit(root / ".intent", "not a record");
         return (root / ".intent.corrupt-").string();
       },
       nullptr, "was damaged"},
      {"a record of intent larger than any operation",
       [](const fs::path& root) {
         spit(root / ".intent", "velto-intent 1\n");
         // Growing the file pads it with zero bytes to one byte past kIntentBase, so its size is
         // what gets it refused.
         fs::resize_file(root / ".intent", store::kIntentBase + 1);
         return (root / ".intent.corrupt-").string();
       },
       nullptr, "larger than any real operation"},
      {"a record of intent naming a file outside",
       [](const fs::path& root) {
         // The plan is written by plan_text and so is well formed; the refusal comes from the id
         // "../x", which would lead out of the folder of documents.
         store::detail::Plan plan;
         plan.operation = "undo";
         plan.titles = {{"../x", "T"}};
         spit(root / ".intent", store::detail::plan_text(plan));
         return (root / ".intent.corrupt-").string();
       },
       nullptr, "outside the library"},
      {"a damaged format marker",
       [](const fs::path& root) {
         spit(root / "format.json", "{\"format\": 3.5}");
         return (root / "format.json.corrupt-").string();
       },
       nullptr, "format marker"},
      {"a document holding another that does not read",
       [](const fs::path& root) {
         // The document p holds c, which makes the store try to turn p into a folder when it
         // opens. The text of p breaks off inside a tag, so that change cannot be made and p has
         // to stay as it is.
         store::Index index;
         index["p"] = store::Meta::fresh(5);
         index["c"] = store::Meta::fresh(5);
         index["c"].parent = "p";
         spit(root / "index.json", store::to_json(index));
         spit(root / "docs" / "p.xml", "<title>x</p");
         return (root / "docs" / "p.xml").string();
       },
       nullptr, "not turned into a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Written before spoil runs, so that the case about the format marker can replace it.
    spit(root_ / "format.json", "{\"format\": 2}");
    const std::string path = c.spoil(root_);
    // Starts after the spoiling and before the opening, because most of these repairs happen
    // inside open.
    Lines lines;
    auto s = open();
    if (c.act) c.act(s);
    // A count of one also catches a repair that is logged twice.
    EXPECT_EQ(lines.with({c.says, path}).size(), 1u) << lines.all();
  }
}

// A person's own file that only looks like a temporary one is neither removed nor named.
TEST_F(RepairsLog, APersonsFileLikeATemporaryOneIsLeftAlone) {
  const fs::path mine = root_ / "docs" / ("my notes.xml." + store::new_uuid() + ".tmp");
  spit(mine, "my own");
  // An hour old, like the stale file that does get removed above, so age is not what protects this
  // one.
  age(mine, 3600);
  spit(root_ / "format.json", "{\"format\": 2}");
  Lines lines;
  open();
  EXPECT_EQ(slurp(mine), "my own");
  EXPECT_TRUE(lines.with({"my notes"}).empty()) << lines.all();
}

// An import killed a moment ago leaves the text of one note in a temporary file. Opening a
// library this process has claimed (no other copy of the program writes it, and nothing of
// this one yet) removes the program's own temporary files however new, in every folder, and
// logs each; without the claim a new one may be another copy's write under way and stays.
TEST_F(RepairsLog, NewTemporaryFilesGoWhenTheLibraryIsClaimedHere) {
  open();
  // Covers the documents, the library's own folder, the trash and the assets, with files that are
  // seconds old at most.
  const std::vector<fs::path> own = {
      root_ / "docs" / store::detail::new_temp_name("0d6c1c3e-8d3a-4f3e-9a57-0b1c2d3e4f50.md", 255),
      root_ / "docs" / store::detail::new_temp_name("d.xml", 255),
      root_ / store::detail::new_temp_name("index.json", 255),
      root_ / "trash" / store::detail::new_temp_name("index.json", 255),
      root_ / "assets" / store::detail::new_temp_name("pic.png", 255),
  };
  const fs::path mine = root_ / "docs" / ("my notes.xml." + store::new_uuid() + ".tmp");
  for (const fs::path& p : own) {
    fs::create_directories(p.parent_path());
    spit(p, "# one imported note");
  }
  spit(mine, "my own");
  // Opens without a claim; the store it returns is dropped at once, as the clean-up happens during
  // opening.
  open();
  for (const fs::path& p : own) EXPECT_TRUE(fs::exists(p)) << "unclaimed, it may be another copy's: " << p;
  {
    // Held to the end of this block, so that the last part of the test runs without a claim again.
    auto claim = store::Claim::take(root_);
    ASSERT_TRUE(claim) << claim.message();
    Lines lines;
    open();
    for (const fs::path& p : own) {
      EXPECT_FALSE(fs::exists(p)) << p;
      EXPECT_EQ(lines.with({"removed a temporary file", p.string()}).size(), 1u) << lines.all();
    }
    // The claim widens what may be removed to new files, but still not to a file with a person's
    // own name.
    EXPECT_EQ(slurp(mine), "my own");
  }
  // The claim let go: a new one stays again.
  spit(own[0], "# one imported note");
  open();
  EXPECT_TRUE(fs::exists(own[0]));
}

}  // namespace repairs_log_test
