# cmake -DIN=<file> -DOUT=<source> -P embed_file.cmake
# Writes a C++ source defining emoji::detail::TABLE_DATA / TABLE_SIZE.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp "#include <cstddef>\nnamespace emoji::detail {\nextern const unsigned char TABLE_DATA[];\nextern const std::size_t TABLE_SIZE;\nconst unsigned char TABLE_DATA[] = {\n${bytes}0};\nconst std::size_t TABLE_SIZE = ${size};\n}  // namespace emoji::detail\n")
file(RENAME ${OUT}.tmp ${OUT})
