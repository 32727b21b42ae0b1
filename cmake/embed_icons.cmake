# Writes OUT, a C++ source holding the icon's PNG files FOLDER/SxS/apps/NAME.png for each size of SIZES
# as byte arrays, in the form platform/sdl/icon_images.h declares.
#   cmake -DOUT=... -DSIZES=16,32 -DFOLDER=... -DNAME=... -P embed_icons.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(text "// Written by cmake/embed_icons.cmake from the installed icon pictures.\n#include \"platform/sdl/icon_images.h\"\n\nnamespace sdl_desktop {\n\nnamespace {\n")
set(table "")
list(LENGTH SIZES count)
foreach(size ${SIZES})
  file(READ ${FOLDER}/${size}x${size}/apps/${NAME}.png bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  # Lines of 32 bytes.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "const unsigned char png${size}[${length}] = {\n${bytes}\n};\n")
  string(APPEND table "    {${size}, png${size}, sizeof png${size}},\n")
endforeach()
string(APPEND text "\n}  // namespace\n\nconst IconImage IconImages[] = {\n${table}};\nconst int IconImageCount = ${count};\n\n}  // namespace sdl_desktop\n")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
