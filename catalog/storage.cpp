#include "catalog/storage.h"

#include "catalog/binaryio.h"
#include "catalog/catalogerror.h"
#include "platform/ansipath.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/systemerror.h"
#include "platform/username.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

namespace catalog {

namespace {

int ZlibLevel(TCompressionLevel aLevel) {
    switch (aLevel) {
    case TCompressionLevel::clNone:
        return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest:
        return Z_BEST_SPEED;
    case TCompressionLevel::clMax:
        return Z_BEST_COMPRESSION;
    case TCompressionLevel::clDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// zlib counts input in 32-bit units: hands the source over in pieces it can take.
void FeedInput(z_stream& aStream, std::string_view& aRest) {
    if (aStream.avail_in != 0 || aRest.empty()) return;
    const std::size_t piece = std::min<std::size_t>(aRest.size(), UINT_MAX);
    aStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aRest.data()));
    aStream.avail_in = static_cast<uInt>(piece);
    aRest.remove_prefix(piece);
}

// Output is produced straight into the target string, in pieces that grow with it from 1 KiB, so
// that a small stream costs little.
std::size_t NextPiece(std::size_t aProduced) {
    return std::clamp<std::size_t>(aProduced, std::size_t{1} << 10, std::size_t{64} << 20);
}

} // namespace

template <class T>
void TStorage<T>::ComressStream(std::string_view aSource, std::string& aTarget,
                                TCompressionLevel compressionRate) {
    // zlib's one call makes the stream of deflateInit2 with window bits 15, memory level 8 and the
    // default strategy. Its room for the worst case is never touched beyond what it writes.
    if (aSource.size() > std::numeric_limits<uLong>::max())
        throw CatalogError("документ слишком велик для сжатия");
    uLongf size = compressBound(static_cast<uLong>(aSource.size()));
    const auto room = std::make_unique_for_overwrite<Bytef[]>(size);
    const int status = compress2(room.get(), &size, reinterpret_cast<const Bytef*>(aSource.data()),
                                 static_cast<uLong>(aSource.size()), ZlibLevel(compressionRate));
    if (status != Z_OK) throw CatalogError(std::string("ошибка сжатия: ") + zError(status));
    aTarget.append(reinterpret_cast<const char*>(room.get()), size);
}

template <class T>
void TStorage<T>::DecompressStream(std::string_view aSource, std::string& aTarget, std::size_t aLimit) {
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK) throw CatalogError("не хватает памяти для распаковки");
    const std::size_t start = aTarget.size();
    // Catalog documents deflate to a fifth or less: room for six times the input spares most regrowth.
    aTarget.reserve(start + std::min(aLimit, aSource.size() * 6));
    std::string problem;
    int status = Z_OK;
    while (status != Z_STREAM_END && problem.empty()) {
        FeedInput(stream, aSource);
        const std::size_t used = aTarget.size();
        const std::size_t piece = NextPiece(used - start);
        aTarget.resize(used + piece);
        stream.next_out = reinterpret_cast<Bytef*>(aTarget.data() + used);
        stream.avail_out = static_cast<uInt>(piece);
        status = inflate(&stream, Z_NO_FLUSH);
        aTarget.resize(used + piece - stream.avail_out);
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
            problem = std::string("данные не в формате zlib: ") + (stream.msg ? stream.msg : "нужен словарь");
        else if (status == Z_BUF_ERROR) // output room was given, so the input ran out
            problem = "сжатые данные обрываются";
        else if (status == Z_MEM_ERROR)
            problem = "не хватает памяти для распаковки";
        else if (aTarget.size() - start > aLimit)
            problem = "распакованные данные больше " + std::to_string(aLimit) + " байт";
    }
    inflateEnd(&stream);
    if (!problem.empty()) {
        aTarget.resize(start);
        throw CatalogError(problem);
    }
}

template <class T> bool TStorage<T>::GetCurrentUserName(std::string& CurrentUserName) {
    return platform::GetCurrentUserName(CurrentUserName);
}

template class TStorage<TPriborLib>;

TNaprC ReadNapr(BinaryReader& aReader) {
    TNaprC napr;
    napr.Vniz = aReader.Float64();
    napr.Vverx = aReader.Float64();
    napr.NizNiz = aReader.Float64();
    return napr;
}

void WriteNapr(BinaryWriter& aWriter, const TNaprC& aNapr) {
    aWriter.Float64(aNapr.Vniz);
    aWriter.Float64(aNapr.Vverx);
    aWriter.Float64(aNapr.NizNiz);
}

double TStoragePriborLib::KwtFromRec(double aKwt) {
    constexpr double kLargestKilowatts = 50;
    return aKwt > kLargestKilowatts ? aKwt / 1000 : aKwt;
}

void TStoragePriborLib::Load(const std::filesystem::path& aFileName) {
    // A folder or a pipe is no catalog either; a name that cannot be looked up says why below.
    const platform::NamedFile found = platform::FindFile(aFileName);
    if (!found.exists && (!found.error || platform::IsRefusal(found.error)))
        throw CatalogError("Отсутствует файл: " + platform::PathToUtf8(aFileName));
    LoadBytes(platform::ReadWholeFile(aFileName, found), platform::PathToUtf8(aFileName));
}

TStoragePriborLib::TLayout TStoragePriborLib::LayoutOf(std::string_view aBytes) {
    // The header text: a length byte, then at most 50 bytes. A zlib stream starts with a byte
    // above 50, so compressed bytes are examined as well.
    const std::string_view head = aBytes.substr(0, 51);
    const std::string_view text =
        head.empty() ? head : head.substr(1, std::min<std::size_t>(static_cast<unsigned char>(head[0]), 50));
    if (text.find("2009") != std::string_view::npos) return TLayout::Pribor2009;
    if (text.find("ta32") != std::string_view::npos) return TLayout::Old;
    return TLayout::Xml;
}

void TStoragePriborLib::LoadBytes(std::string_view aBytes, const std::string& aFileName) {
    try {
        switch (LayoutOf(aBytes)) {
        case TLayout::Pribor2009: Open2009(aBytes); break;
        case TLayout::Old: OpenOld(aBytes); break;
        case TLayout::Xml: OpenXml(aBytes); break;
        }
        FData->SetPartlyRead(false);
    } catch (const EncodingError& error) {
        throw CatalogError("Не удалось прочитать файл: " + aFileName + " (" + error.what() + ")");
    } catch (const CatalogError& error) {
        throw CatalogError("Файл повреждён: " + aFileName + " (" + error.what() + ")");
    }
}

void TStoragePriborLib::WriteWithBackup(const std::filesystem::path& aFileName, std::string_view aBytes) {
    if (const std::error_code backup = platform::WriteFileSafely(aFileName, aBytes, platform::Backup::KeepBak))
        platform::CurrentDialogs().ShowMessage(
            "Файл сохранён без резервной копии: " + platform::PathToUtf8(aFileName) + " (" +
            platform::SystemErrorText(backup) + ")");
    FData->SetPartlyRead(false);
}

} // namespace catalog
