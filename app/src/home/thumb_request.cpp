// A card's miniature record: keys come from the sidebar's library tree, kept while the listing
// stays the same.
#include "home/host.h"
#include "sidebar/ops.h"
#include "themes/look.h"

namespace home {

std::shared_ptr<const ThumbContent> request_thumb(Host& host, ThumbJobs& jobs, const store::Entry& entry) {
  // The tree is built again whenever the listing's version moves on (an opened time noted in a
  // row, say): the keys then start over too, never reading a tree gone.
  const tree::Tree& tree = sidebar::library_tree(host);
  const tree::Listing& listing = host.listing();
  Home& home = host.home();
  home.thumb_keys.sync({host.motion().listing_revision, listing.data(), listing.size(), listing.version()},
                       themes::TOVIK.load(),
                       [&tree](const std::string* folder) {
                         if (!folder) return tree.children();
                         return tree.children(std::string_view(*folder));
                       });
  return jobs.request(home.thumbs, home.thumb_keys, entry, host.app().now());
}

}  // namespace home
