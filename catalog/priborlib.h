// The device catalog in memory: its types in catalog order, the catalog-wide texts, and the lists
// derived from the types by Update (two lookup lists and the supplier groups).
#pragma once

#include "catalog/keylist.h"
#include "catalog/priborclass.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace catalog {

class TPriborLib {
public:
    // A supplier group: the types that pass the filter and share a supplier, ignoring case.
    class TPostav {
    public:
        virtual ~TPostav() = default;
        std::string Name;                 // the supplier as written in the group's first type
        std::vector<TPriborClass*> Items; // not owned, in catalog order
        // Appends a type and returns its position in the group.
        int Add(TPriborClass* aPriborClass);
    };

    // Text keys with the type each stands for, in the order Update added them.
    using TLookupList = TKeyList<TPriborClass>;

    using TPostavList = std::vector<std::unique_ptr<TPostav>>;

private:
    // Only this class can name the key, so only GetInstance and NewInstance create catalogs.
    struct Key {
        explicit Key() = default;
    };

public:
    explicit TPriborLib(Key);
    virtual ~TPriborLib();
    TPriborLib(const TPriborLib&) = delete;
    TPriborLib& operator=(const TPriborLib&) = delete;

    // The process-wide catalog, created empty on first use and again after FreeInstance.
    static TPriborLib* GetInstance();
    // Destroys the process-wide catalog, if any.
    static void FreeInstance();
    // A new, empty, independent catalog.
    static std::unique_ptr<TPriborLib> NewInstance();

    double TimeChange() const { return FTimeChange; }
    void SetTimeChange(double value) { FTimeChange = value; }
    const std::string& Komentary() const { return fKomentary; }
    void SetKomentary(std::string value) { fKomentary = std::move(value); }
    TPriborClassList& Items() { return *fItems; }
    const TPriborClassList& Items() const { return *fItems; }
    // Takes ownership of the new list and hands back the previous one, whose types the derived
    // lists drop at once.
    std::unique_ptr<TPriborClassList> SetItems(std::unique_ptr<TPriborClassList> value);
    const TLookupList& PriborTipNameList() const { return fPriborTipNameList; }
    const TLookupList& PriborNameList() const { return fPriborNameList; }
    const TPostavList& PriborPostavList() const { return fPriborPostavList; }
    const std::string& Filtr() const { return FFiltr; }
    // Stores the filter and runs Update.
    void SetFiltr(std::string value);
    const std::string& Author() const { return FAuthor; }
    void SetAuthor(std::string value) { FAuthor = std::move(value); }
    // True while the catalog holds what a failed read left of a file: saved over a file, it would
    // put a part in place of the whole. A save writes it whole and clears the mark.
    bool PartlyRead() const { return fPartlyRead; }
    void SetPartlyRead(bool value) { fPartlyRead = value; }

    // Appends a new type numbered 0 whose FNewNumberTip asks this catalog.
    TPriborClass* Add();
    // A new type as Add makes it, not yet in Items: a reader gathers types before they replace
    // the catalog's.
    std::unique_ptr<TPriborClass> NewPriborClass();
    // Removes and frees the type, dropping it from the derived lists; false when it is null or not
    // in Items.
    bool Del(const TPriborClass* aPriborClass);
    // Appends a clone named "Копия " + its name; the source may belong to another catalog.
    TPriborClass* Copy(const TPriborClass& aPriborClass);
    // The smallest number from 2 up that no type has as Tip.
    std::int32_t NewNumberTip() const;
    // The first type with that Tip; reports an unknown number in a message box.
    TPriborClass* GetPriborClass(std::int32_t Tip) const;
    TPriborClass* GetPriborClassByTipName(std::string_view aNamePribora, std::int32_t aTip,
                                          double aFPribSek) const;
    TPriborClass* GetPriborClassByName(std::string_view aNamePribora, double aFPribSek) const;
    // Rebuilds the two lookup lists and the supplier groups; always true.
    bool Update();

    // Reads a catalog file in any of its layouts in place of the types, then runs Update; true.
    // Failures raise (CatalogError, platform::FileError) and leave Update not run.
    bool Open(const std::filesystem::path& aFileName);
    // Reads a catalog file as Open does, but into a new catalog that starts with this one's date,
    // writer and comment, so that what the file does not hold stays as Open would leave it.
    // Failures raise and leave this catalog untouched.
    std::unique_ptr<TPriborLib> ReadAside(const std::filesystem::path& aFileName) const;
    // Takes the types, the date, writer and comment and the read state of aSource, which keeps no
    // type, then runs Update. This catalog's filter stays.
    void TakeFrom(TPriborLib& aSource);
    // Writes the compressed XML catalog, keeping a replaced file as ".bak".
    void Save(const std::filesystem::path& aFileName);
    // Writes the old binary layout under the name with ".lib" forced (an existing file whose name
    // differs only in case is that file), keeping a replaced file as ".bak"; makes every sectional
    // type's Tip 1.
    void SaveOld(const std::filesystem::path& aFileName);

private:
    // Groups by upper-cased supplier, so a rebuild finds each group in constant time.
    using TPostavIndex = std::unordered_map<std::string, TPostav*>;

    // Makes the type's FNewNumberTip ask this catalog.
    void BindNewNumberTip(TPriborClass& aPriborClass);
    void FillPriborTipNameList();
    void FillPriborNameList();
    void FillPriborPostavList(const std::string& aFiltr);
    // The group of that supplier, appended (named as given) when there is none yet.
    TPostav& FindPostav(TPostavIndex& aIndex, const std::string& aPostavka);
    // Drops a type that leaves Items (every type when null) from the derived lists, so that they
    // never name a freed type.
    void Forget(const TPriborClass* aPriborClass);

    double FTimeChange = 0;
    std::string fKomentary;
    std::unique_ptr<TPriborClassList> fItems;
    TLookupList fPriborTipNameList;
    TLookupList fPriborNameList;
    TPostavList fPriborPostavList;
    std::string FFiltr;
    std::string FAuthor;
    bool fPartlyRead = false;
};

} // namespace catalog
