# Writes the files FILES as C++ byte arrays into OUTPUT, followed by a table
# kEmbeddedFiles of {bytes, length} in the order given:
#   cmake -DOUTPUT=out.inc "-DFILES=a.png;b.png" -P EmbedFiles.cmake
set(text "// Generated from the files beside EmbedFiles.cmake; do not edit.\n")
set(table "")
set(index 0)
foreach(file ${FILES})
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR length "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
           bytes "${bytes}")
    get_filename_component(name ${file} NAME)
    string(APPEND text "// ${name}\nstatic const unsigned char kEmbeddedFile${index}[${length}] = {\n${bytes}\n};\n")
    string(APPEND table "    {kEmbeddedFile${index}, ${length}},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "static const EmbeddedFile kEmbeddedFiles[] = {\n${table}};\n")
file(WRITE ${OUTPUT} "${text}")
