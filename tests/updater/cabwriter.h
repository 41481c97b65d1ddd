// Writes a cabinet whose files are stored, or compressed (MSZIP) so that a cabinet can unpack to far
// more than it holds: enough to hand the updater a real .cab, since Debian ships a reader
// (libmspack) but no library that writes one.
#pragma once

#include <QByteArray>

#include <zlib.h>

#include <utility>
#include <vector>

namespace testenv {

// One MSZIP block: "CK" and the block deflated on its own, which a reader may take as a block whose
// history it does not use.
inline QByteArray MszipBlock(const QByteArray& block) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(block.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
    z.avail_in = uInt(block.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return "CK" + out;
}

inline QByteArray StoredCabinet(const std::vector<std::pair<QByteArray, QByteArray>>& files,
                                bool compressed = false) {
    const auto u16 = [](QByteArray& out, quint32 v) {
        out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    const auto u32 = [&](QByteArray& out, quint32 v) { u16(out, v & 0xFFFF), u16(out, v >> 16); };
    QByteArray data; // the folder's uncompressed stream
    QByteArray entries;
    for (const auto& [name, content] : files) {
        u32(entries, quint32(content.size()));
        u32(entries, quint32(data.size()));
        u16(entries, 0);      // folder
        u16(entries, 0x5821); // date
        u16(entries, 0);      // time
        u16(entries, 0x20);   // archive attribute
        entries.append(name).append('\0');
        data.append(content);
    }
    QByteArray blocks;
    quint32 count = 0;
    for (qsizetype at = 0; at < data.size() || count == 0; at += 32768, ++count) {
        const QByteArray block = data.mid(at, 32768);
        const QByteArray packed = compressed ? MszipBlock(block) : block;
        u32(blocks, 0); // no checksum
        u16(blocks, quint32(packed.size()));
        u16(blocks, quint32(block.size()));
        blocks.append(packed);
    }
    const quint32 header = 36, folder = 8;
    const quint32 filesAt = header + folder;
    const quint32 dataAt = filesAt + quint32(entries.size());
    QByteArray cab("MSCF");
    u32(cab, 0);
    u32(cab, dataAt + quint32(blocks.size()));
    u32(cab, 0);
    u32(cab, filesAt);
    u32(cab, 0);
    cab.append(char(3)).append(char(1)); // version 1.3
    u16(cab, 1);                         // folders
    u16(cab, quint32(files.size()));
    u16(cab, 0); // flags
    u16(cab, 0); // set
    u16(cab, 0); // index in the set
    u32(cab, dataAt);
    u16(cab, count);
    u16(cab, compressed ? 1 : 0); // MSZIP or stored
    return cab + entries + blocks;
}

} // namespace testenv
