# Writes OUTPUT, a C++ source that holds the bytes of INPUT as
# talven::db::StarterDictionaryBytes and StarterDictionarySize. Run by the
# build (cmake -P) whenever INPUT changes, so talven-db always installs the
# committed text.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line: a line break after every 32 hex digits, then each
# pair of digits as one number.
string(REPEAT "[0-9a-f]" 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.part"
     "// Made from ${INPUT} by tools/embed_text.cmake at build time.\n"
     "#include <cstddef>\n\n"
     "namespace talven::db {\n"
     "extern const unsigned char StarterDictionaryBytes[];\n"
     "extern const std::size_t StarterDictionarySize;\n"
     "const unsigned char StarterDictionaryBytes[] = {\n${bytes}0};\n"
     "const std::size_t StarterDictionarySize = ${size};\n"
     "}  // namespace talven::db\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
