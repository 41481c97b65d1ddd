// Writes a cabinet whose files are stored without compression: enough to hand the updater a real
// .cab, since Debian ships a reader (libmspack) but no library that writes one.
#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

namespace testenv {

inline QByteArray StoredCabinet(const std::vector<std::pair<QByteArray, QByteArray>>& files) {
    const auto u16 = [](QByteArray& out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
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
        u32(blocks, 0); // no checksum
        u16(blocks, quint32(block.size()));
        u16(blocks, quint32(block.size()));
        blocks.append(block);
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
    u16(cab, 0); // stored
    return cab + entries + blocks;
}

} // namespace testenv
