#pragma once
// Pictures in the library's assets folder: storing picture bytes under a collision-free
// name, image blocks that name a stored file, local copies of web pictures in "remote",
// the usable-crop rule, the viewer's cropped and turned decode, and the localisation of
// pasted or imported image blocks.
#include <QSize>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "result.h"

// Callers of decode_rotated include <QImage>; the rest do not pay for it.
class QImage;

namespace editor::image {

// Largest picture the library stores or downloads.
inline constexpr size_t MAX_PICTURE_BYTES = 20'971'520;

inline constexpr std::string_view FORMAT_MESSAGE = "图片格式仅支持 jpeg、jpg、png、gif、webp、bmp";
inline constexpr std::string_view SIZE_MESSAGE = "上传图片大小不能超过 20 MB";
inline constexpr std::string_view DIMS_MESSAGE = "识别图片宽高失败";
inline constexpr std::string_view WRITE_MESSAGE = "图片保存失败";
inline constexpr std::string_view LINKED_ASSETS_MESSAGE = "图片未保存：文档库的 assets 文件夹是符号链接";
// A picture whose header declares more pixels than the program ever decodes.
inline constexpr std::string_view PIXELS_MESSAGE = "图片尺寸过大（超过 1 亿像素），未插入";

using Crop = std::array<float, 4>;  // left, top, right, bottom

// The library's assets folder, created when missing.
std::filesystem::path assets_dir();

// Writes the picture into the assets folder; its full path, or the message why not.
gui::Result<std::string> store_image_named(std::string_view bytes, std::string_view extension,
                                           std::optional<std::string> stem);
// A new image block naming the stored picture, or the message of store_image_named.
gui::Result<model::Block> image_block_named(std::string_view bytes, std::string_view extension,
                                            std::optional<std::string> stem);
// A new image block for a copy of a picture file, or the message why not.
gui::Result<model::Block> image_block_from_file(const std::filesystem::path& path);

// The 16 hex digits naming the local copy of a web picture; the same on every run.
std::string remote_name(std::string_view url);

// Fetches a web picture (http or https only, redirects too, at most 20 MiB and 60 s) into
// `dest`, a name of the library, written whole; true when a readable picture is now there.
// Blocks.
bool download(const std::string& url, const std::filesystem::path& dest);

// The crop when every fraction lies in [0, 1], left < right, top < bottom, and it is not
// the whole picture.
std::optional<Crop> valid_crop(const std::optional<Crop>& crop);

// Decodes a picture, cuts out the crop and turns it by quarter turns anticlockwise; none
// when the file is no readable picture. `fit` (either side above 0): the whole picture is
// decoded to fit within it first, as the image cache does. Blocks.
std::optional<QImage> decode_rotated(const std::filesystem::path& path, const Crop& crop, uint8_t turns,
                                     QSize fit = {});

// Stores pictures of pasted blocks (and of their children and cells) given as data URLs or
// absolute paths and points the blocks at the stored files; blocks whose picture cannot be
// stored are dropped (an emptied table cell gets a paragraph). `why`, when given and still
// empty, gets the message of the first picture refused.
void localize_pasted_images(std::vector<model::Block>& blocks, std::string* why = nullptr);
// One block; false: drop it.
bool localize_pasted_images(model::Block& block, std::string* why = nullptr);

}  // namespace editor::image
