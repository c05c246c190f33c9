#!/bin/sh
# Rebuilds the binary and compressed malformed fixtures from src/small.x: encodes it with
# morvane-xencode, then cuts or patches the bytes as each fixture's name says.
# Usage: make-binary.sh BUILD/bin/morvane-xencode
set -eu
encode=${1:?usage: make-binary.sh path/to/morvane-xencode}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for form in "bin 32" "bin 64" "tzip 32" "bzip 32"; do
    set -- $form
    "$encode" --encoding "$1" --float "$2" "$here/src/small.x" "$work/small-$1$2.x"
done

python3 - "$work" "$here" <<'PY'
import struct, sys
work, here = sys.argv[1], sys.argv[2]
def load(name): return bytearray(open(f"{work}/{name}", "rb").read())
def save(name, data): open(f"{here}/{name}", "wb").write(bytes(data))

bin32, bin64 = load("small-bin32.x"), load("small-bin64.x")
tzip, bzip = load("small-tzip32.x"), load("small-bzip32.x")

# The vertex float list of "Tri", cut in the middle.
vertices = bin32.index(b"\x07\x00\x09\x00\x00\x00")
save("truncated-bin.x", bin32[:vertices + 6 + 14])
vertices64 = bin64.index(b"\x07\x00\x09\x00\x00\x00")
save("truncated-bin64.x", bin64[:vertices64 + 6 + 30])

# nVertices, the integer list of one just before the vertices, made huge.
data = bytearray(bin32)
struct.pack_into("<I", data, vertices - 4, 0x7FFFFFFF)
save("count-too-large-bin.x", data)

# The first face claims 2 indices, so a third value is left over at the end of the mesh data.
data = bytearray(bin32)
at = data.index(struct.pack("<HIIIIII", 6, 5, 1, 3, 0, 1, 2))
struct.pack_into("<I", data, at + 10, 2)
save("leftover-values-bin.x", data)

# The '{' after "Root" replaced by a token number nobody uses.
data = bytearray(bin32)
at = data.index(b"Root") + 4
struct.pack_into("<H", data, at, 99)
save("unknown-token-bin.x", data)

# The texture name's terminator is neither ';' nor ','.
data = bytearray(bin32)
at = data.index(b"tri.png") + 7
struct.pack_into("<H", data, at, 12)
save("bad-string-terminator-bin.x", data)

# Compressed: the first block cut short; its signature broken; its deflate data made invalid;
# the declared size wrong; a partial block header after the last block.
save("truncated-tzip.x", tzip[:16 + 4 + 4 + 20])
data = bytearray(bzip); data[16 + 4 + 4 + 1] = ord("X"); save("bad-signature-bzip.x", data)
data = bytearray(bzip); data[16 + 4 + 4 + 2] = 0xFF; save("bad-deflate-bzip.x", data)
data = bytearray(tzip); struct.pack_into("<I", data, 16, 12345); save("size-mismatch-tzip.x", data)
save("truncated-block-header-bzip.x", bzip + b"\x10\x00")
PY
