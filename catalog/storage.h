// Storage of the device catalog: the compressed XML file it is saved as, the old binary layout it
// can still be saved in, and the 2009 binary layout it can still be read from. A storage object
// lives for one operation on one catalog.
#pragma once

#include "catalog/catalogerror.h"
#include "catalog/priborlib.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
} // namespace pugi

namespace catalog {

class BinaryReader;
class BinaryWriter;

// Compression levels of ComressStream: zlib levels 0, 1, the library default and 9.
enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

template <class T> class TStorage {
public:
    explicit TStorage(T& aProject) : FData(&aProject) {}
    virtual ~TStorage() = default;
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    // The catalog read into or written from; not owned.
    T& Data() const { return *FData; }
    void SetData(T& value) { FData = &value; }

    // Writes the catalog to a file.
    virtual void Save(const std::filesystem::path& FileName) = 0;
    // Reads a file into the catalog.
    virtual void Load(const std::filesystem::path& aFileName) = 0;

    // More inflated data than any real catalog holds: a stream beyond it is refused rather than
    // allowed to exhaust memory.
    static constexpr std::size_t kMaxInflatedSize = std::size_t{512} << 20;

    // Appends the whole of aSource to aTarget as one complete zlib stream (window bits 15, memory
    // level 8, default strategy).
    static void ComressStream(std::string_view aSource, std::string& aTarget,
                              TCompressionLevel compressionRate);
    // Appends the inflated content of the zlib stream at the start of aSource to aTarget; raises
    // CatalogError (aTarget as before) for data that is not zlib, a stream cut short, or more
    // than aLimit bytes of content.
    static void DecompressStream(std::string_view aSource, std::string& aTarget,
                                 std::size_t aLimit = kMaxInflatedSize);
    // The name of the user the process runs as (UTF-8); false when it cannot be obtained.
    static bool GetCurrentUserName(std::string& CurrentUserName);

protected:
    T* FData;
};

extern template class TStorage<TPriborLib>;

// One triple of coefficients as the binary layouts store it: three 8-byte floats.
TNaprC ReadNapr(BinaryReader& aReader);
void WriteNapr(BinaryWriter& aWriter, const TNaprC& aNapr);

// One element of an XML catalog as its readers hand it over: its name and its attributes in
// document order, unescaped.
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};
struct XmlElement {
    std::string_view name;
    std::span<const XmlAttribute> attributes;
};

struct TPriborClassRec;
struct TPriborRecNew;

class TStoragePriborLib : public TStorage<TPriborLib> {
public:
    using TStorage::TStorage;

    // Reads the file in whichever layout it holds, replacing the catalog's types. Raises
    // CatalogError "Отсутствует файл: " + name when there is no such file, CatalogError naming the
    // file when its content is damaged, platform::FileError when it cannot be read.
    void Load(const std::filesystem::path& aFileName) override;
    // Writes the compressed XML catalog; a replaced file is kept with ".bak" appended to its name.
    // When that backup cannot be made the file is replaced all the same and a message says so.
    void Save(const std::filesystem::path& aFileName) override;
    // The bytes of the compressed XML catalog that Save writes.
    std::string SaveBytes() const;
    // Writes the old binary layout under aFileName with its extension forced to ".lib" (an existing
    // file whose name differs only in case is that file), keeping a replaced file as ".bak". Makes
    // every sectional type's Tip 1.
    void SaveOld(const std::filesystem::path& aFileName);
    // Reads catalog file content already in memory, as Load does; aFileName names it in errors.
    // A read that fails after it has begun to replace the types marks the catalog partly read,
    // one read whole clears the mark.
    void LoadBytes(std::string_view aBytes, const std::string& aFileName);

    // The layout that a file's first bytes name, compressed or not: the binary layouts name
    // themselves in a header text, anything else is taken for compressed XML.
    enum class TLayout { Xml, Old, Pribor2009 };
    static TLayout LayoutOf(std::string_view aBytes);

private:
    // Raised by OpenXml for a document in an encoding it cannot decode.
    class EncodingError : public CatalogError {
    public:
        using CatalogError::CatalogError;
    };

    // Writes a file through the safe write, keeping the replaced file as ".bak" when it can. The
    // catalog, now written whole, is no longer partly read.
    void WriteWithBackup(const std::filesystem::path& aFileName, std::string_view aBytes);

    // The three layouts; each raises CatalogError (without the file name) on damaged content.
    bool OpenXml(std::string_view aBytes);
    bool OpenOld(std::string_view aBytes);
    bool Open2009(std::string_view aBytes);

    // What a read of an XML document gathers. It becomes the catalog's when the read ends, and
    // also when a bad value ends it, as far as the read got; the catalog is then partly read.
    struct XmlRead;
    void CommitXmlRead(XmlRead& aRead, bool aWhole);
    // Reads a document as the writer makes it in one pass over its text, without a tree, a long
    // text in two parts at once; false, with nothing read, for any other document.
    bool LoadWrittenXml(const std::string& aXml, XmlRead& aRead);
    void LoadXmlDocument(const pugi::xml_document& aDocument, XmlRead& aRead);
    // The catalog's own attributes, then each type and each of its rows, in document order.
    void LoadXmlPriborLib(const XmlElement& aElement, XmlRead& aRead);
    TPriborClass& LoadXmlPriborClass(const XmlElement& aElement, XmlRead& aRead);
    static void LoadXmlPriborStr(const XmlElement& aElement, TPriborClass& aPriborClass);
    // The text of the catalog's document, its elements written straight as text, the types of a
    // long one in two halves at once.
    class XmlText;
    std::string BuildXmlDocument(const TPriborLib& aPriborLib) const;
    static void SaveXmlPriborClass(XmlText& aItem, const TPriborClass& aPriborClass);
    static void SaveXmlPriborStr(XmlText& aItem, const TPriborStr& aPriborStr);

    static TPriborClassRec PriborClassToRec(const TPriborClass& aPriborClass);
    static TPriborRecNew PriborStrToRec(const TPriborStr& aPriborStr);
    TPriborClass* PriborClassFromRec(const TPriborClassRec& aRec);
    static void PriborStrFromRec(const TPriborRecNew& aRec, TPriborClass& aPriborClass);
    // The output of a row as the binary layouts store it: a value above 50 was stored in watts.
    static double KwtFromRec(double aKwt);

    // The Tip of sectional types and their rows.
    static constexpr std::int32_t kSectionTip = 1;
};

} // namespace catalog
