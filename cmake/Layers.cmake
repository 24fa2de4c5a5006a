# The program's folders in layers, bottom first. Each entry is one layer: its folders, separated
# by blanks, are siblings. A file may include headers of its own folder and of the layers below
# its own; never of a sibling or of a layer above. Every folder with a CMakeLists.txt at the top
# of the tree (or a subfolder of one named here) is declared here, once; the build and the
# layer check both read this list.
set(SC_LAYERS
    "platform/base"
    "platform/dbase platform/xls platform/transport platform/desktop platform/doctext"
    "core resources"
    "store"
    "admin backup register"
    "remote"
    "app tools/scriptorelia-tool tools/scriptorelia-doctext tools/backup-server"
)

# Folders whose files may include every layer: the tests and the benchmarks.
set(SC_LAYER_FREE_FOLDERS tests bench)
