#pragma once
// PNG pictures read at a smaller size without ever holding the whole picture: the reader of the
// toolkit scales only 8-bit pictures that way and allocates a 16-bit one whole (eight bytes a
// pixel), which it then refuses past its allocation limit.
#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>

class QIODevice;

namespace print_png {

// The PNG picture in `in` (any bit depth, colour type or interlacing) at `size`, which is no
// larger than its own, each pixel the average of the pixels it covers, with the picture's colour
// space. One that is not interlaced is read a row at a time; an interlaced one is held whole at
// 8 bits a channel, and only when that takes no more than `whole_limit` bytes. Null when it
// cannot be read, or once `stop` is set.
QImage read_scaled(QIODevice& in, QSize size, size_t whole_limit, const std::atomic<bool>* stop = nullptr);

}  // namespace print_png
