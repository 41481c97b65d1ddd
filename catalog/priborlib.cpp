/*
 * Keeps the device catalog's types and, on Update, rebuilds from them the two text-keyed lookup
 * lists and the supplier groups, which hold raw pointers into the owned types. Any change that
 * removes types goes through Forget first, so those lists never point at freed types. Added or
 * edited types show up in them only after the next Update. Each new type gets a callback that asks
 * its catalog for a free type number, and types moved between catalogs are rebound. File work goes
 * to a storage object for each call.
 */
#include "catalog/priborlib.h"

#include "catalog/storage.h"

#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/numformat.h"

#include <algorithm>
#include <utility>

namespace catalog {

namespace {

// Created on first use by GetInstance and destroyed by FreeInstance, after which pointers
// GetInstance returned earlier no longer point at a live catalog.
std::unique_ptr<TPriborLib> gProcessCatalog;

// Longest part of a name that goes into a type-number key.
constexpr std::size_t kTipNameLength = 20;

// Key of a type by number and name: the trimmed name cut to 20 characters, not trimmed again.
std::string TipNameKey(std::int32_t aTip, std::string_view aName) {
    // Trimming comes before the cut, so leading blanks do not use up the 20 characters; for
    // example, Tip 5 and the name "  Panel " give "5.Panel".
    return std::to_string(aTip) + '.' + platform::Trim1251(aName).substr(0, kTipNameLength);
}

// Key suffix of one section's output.
std::string SectionSuffix(double aValue) {
    // Both the fills and the lookups build this suffix, so a lookup matches only a value that
    // formats to the same text.
    return " f=" + platform::FormatFloat("0.000", aValue);
}

// Calls aAdd(type, key suffix) for every type the lookup lists hold, in catalog order. A sectional
// type is keyed by its first row's output, divided by 1000 once more than the kilowatts it holds.
template <class F> void ForEachListed(const TPriborClassList& aItems, F aAdd) {
    for (const auto& pribor : aItems) {
        // Hidden types get no key, so neither lookup ever returns them.
        if (!pribor->Visible()) continue;
        // A sectional type with no rows gets no key at all; its first row's Kwt over 1000 is the
        // value that callers pass as aFPribSek.
        if (!pribor->SekcPribor())
            aAdd(*pribor, std::string());
        else if (!pribor->Items().empty())
            aAdd(*pribor, SectionSuffix(pribor->Items().front()->Kwt() / 1000));
    }
}

bool PassesFiltr(const TPriborClass& aPribor, const std::string& aFiltr) {
    // Each field is upper-cased but the filter is searched as given, so it matches letters only
    // when they are given in upper case; containing it in any one of the four fields is enough.
    for (const std::string* field :
         {&aPribor.NameP(), &aPribor.Postavka(), &aPribor.Adress(), &aPribor.Koment()})
        if (platform::UpperCase1251(*field).find(aFiltr) != std::string::npos) return true;
    return false;
}

} // namespace

int TPriborLib::TPostav::Add(TPriborClass* aPriborClass) {
    Items.push_back(aPriborClass);
    // The position holds only until the next rebuild replaces the groups.
    return static_cast<int>(Items.size()) - 1;
}

// Starts with an owned empty list, so Items and NewNumberTip never dereference null.
TPriborLib::TPriborLib(Key) : fItems(std::make_unique<TPriborClassList>()) {}

TPriborLib::~TPriborLib() = default;

TPriborLib* TPriborLib::GetInstance() {
    if (!gProcessCatalog) gProcessCatalog = std::make_unique<TPriborLib>(Key{});
    return gProcessCatalog.get();
}

void TPriborLib::FreeInstance() {
    gProcessCatalog.reset();
}

std::unique_ptr<TPriborLib> TPriborLib::NewInstance() {
    return std::make_unique<TPriborLib>(Key{});
}

std::unique_ptr<TPriborClassList> TPriborLib::SetItems(std::unique_ptr<TPriborClassList> value) {
    // A null list becomes an empty one, which keeps fItems non-null.
    if (!value) value = std::make_unique<TPriborClassList>();
    fItems.swap(value);
    // Clears every derived list instead of rebuilding them, so the new types reach lookups and
    // groups only after Update.
    Forget(nullptr);
    return value;
}

void TPriborLib::SetFiltr(std::string value) {
    FFiltr = std::move(value);
    // Rebuilds the lookup lists as well, not just the groups that the filter affects.
    Update();
}

TPriborClass* TPriborLib::Add() {
    // The new type joins no derived list until Update.
    return fItems->emplace_back(NewPriborClass()).get();
}

std::unique_ptr<TPriborClass> TPriborLib::NewPriborClass() {
    auto pribor = std::make_unique<TPriborClass>();
    BindNewNumberTip(*pribor);
    return pribor;
}

void TPriborLib::BindNewNumberTip(TPriborClass& aPriborClass) {
    // The callback holds this catalog's address, so a type moved to another catalog must be
    // rebound, as TakeFrom does, before this catalog is destroyed.
    aPriborClass.FNewNumberTip = [this] { return NewNumberTip(); };
}

bool TPriborLib::Del(const TPriborClass* aPriborClass) {
    const auto it = std::find_if(fItems->begin(), fItems->end(),
                                 [aPriborClass](const auto& pribor) { return pribor.get() == aPriborClass; });
    // Null is refused even when the list holds a null entry.
    if (aPriborClass == nullptr || it == fItems->end()) return false;
    // Forget runs before erase, while the pointer still names a live type.
    Forget(aPriborClass);
    fItems->erase(it);
    return true;
}

TPriborClass* TPriborLib::Copy(const TPriborClass& aPriborClass) {
    // Converted once, because names are kept in code page 1251.
    static const std::string prefix = platform::Utf8ToCp1251("Копия ");
    auto clone = aPriborClass.DoClone();
    // The prefix goes on NameP, the name the lookup keys are built from.
    clone->SetNameP(prefix + clone->NameP());
    return fItems->emplace_back(std::move(clone)).get();
}

std::int32_t TPriborLib::NewNumberTip() const {
    // n types leave at least one of the n + 1 numbers 2 .. n + 2 free.
    std::vector<bool> taken(fItems->size() + 1);
    for (const auto& pribor : *fItems) {
        // Widening before subtracting keeps a Tip near the lowest int32 value from wrapping.
        const auto tip = static_cast<std::int64_t>(pribor->Tip()) - 2;
        if (tip >= 0 && static_cast<std::size_t>(tip) < taken.size()) taken[tip] = true;
    }
    const auto firstFree = std::find(taken.begin(), taken.end(), false) - taken.begin();
    return static_cast<std::int32_t>(firstFree + 2);
}

TPriborClass* TPriborLib::GetPriborClass(std::int32_t Tip) const {
    // An empty catalog returns null with no message.
    if (fItems->empty()) return nullptr;
    for (const auto& pribor : *fItems)
        if (pribor->Tip() == Tip) return pribor.get();
    // Reached only when types exist but none of them has this Tip.
    platform::CurrentDialogs().ShowMessage("Ошибка: TPriborClass недоступен тип " + std::to_string(Tip));
    return nullptr;
}

TPriborClass* TPriborLib::GetPriborClassByTipName(std::string_view aNamePribora, std::int32_t aTip,
                                                  double aFPribSek) const {
    // Until the first Update this list is empty and every lookup fails.
    if (fPriborTipNameList.Empty()) return nullptr;
    std::string key = TipNameKey(aTip, aNamePribora);
    // Only Tip 1, the number SetSekcPribor gives a sectional type, adds the output suffix.
    if (aTip == 1) key += SectionSuffix(aFPribSek);
    return fPriborTipNameList.Find(key);
}

TPriborClass* TPriborLib::GetPriborClassByName(std::string_view aNamePribora, double aFPribSek) const {
    std::string key = platform::Trim1251(aNamePribora);
    // A value below 0.01 counts as no section output, so the plain name key is looked up.
    if (aFPribSek >= 0.01) key += SectionSuffix(aFPribSek);
    if (TPriborClass* pribor = fPriborNameList.Find(key)) return pribor;
    // Without an exact match, falls back to FindPrefix with the name as given, untrimmed and
    // without a suffix.
    return fPriborNameList.FindPrefix(aNamePribora);
}

bool TPriborLib::Update() {
    FillPriborTipNameList();
    FillPriborNameList();
    // Groups use the stored filter and, unlike the lookup lists, also include hidden types.
    FillPriborPostavList(FFiltr);
    return true;
}

void TPriborLib::FillPriborTipNameList() {
    fPriborTipNameList.Clear();
    ForEachListed(*fItems, [this](TPriborClass& aPribor, const std::string& aSuffix) {
        fPriborTipNameList.Add(TipNameKey(aPribor.Tip(), aPribor.NameP()) + aSuffix, &aPribor);
    });
}

void TPriborLib::FillPriborNameList() {
    fPriborNameList.Clear();
    ForEachListed(*fItems, [this](TPriborClass& aPribor, const std::string& aSuffix) {
        fPriborNameList.Add(platform::Trim1251(aPribor.NameP()) + aSuffix, &aPribor);
    });
}

void TPriborLib::FillPriborPostavList(const std::string& aFiltr) {
    // Old groups are freed here, so TPostav pointers taken before this call no longer point at
    // live groups.
    fPriborPostavList.clear();
    // The index lives for one rebuild only; groups come out in the order in which their first type
    // appears.
    TPostavIndex index;
    for (const auto& pribor : *fItems)
        if (aFiltr.empty() || PassesFiltr(*pribor, aFiltr))
            FindPostav(index, pribor->Postavka()).Add(pribor.get());
}

TPriborLib::TPostav& TPriborLib::FindPostav(TPostavIndex& aIndex, const std::string& aPostavka) {
    // Upper-case equality is the equivalence of SameText1251.
    auto [it, added] = aIndex.try_emplace(platform::UpperCase1251(aPostavka), nullptr);
    if (added) {
        it->second = fPriborPostavList.emplace_back(std::make_unique<TPostav>()).get();
        it->second->Name = aPostavka;
    }
    return *it->second;
}

void TPriborLib::Forget(const TPriborClass* aPriborClass) {
    // A null argument matches every entry, as SetItems needs.
    const auto gone = [aPriborClass](const TPriborClass* pribor) {
        return aPriborClass == nullptr || pribor == aPriborClass;
    };
    fPriborTipNameList.RemoveIf(gone);
    fPriborNameList.RemoveIf(gone);
    // Groups left empty stay in the list until the next rebuild.
    for (const auto& postav : fPriborPostavList)
        std::erase_if(postav->Items, gone);
}

// Files go through a storage object that lives for one operation.

bool TPriborLib::Open(const std::filesystem::path& aFileName) {
    // If Load throws, Update does not run.
    TStoragePriborLib(*this).Load(aFileName);
    return Update();
}

std::unique_ptr<TPriborLib> TPriborLib::ReadAside(const std::filesystem::path& aFileName) const {
    auto read = NewInstance();
    // The three catalog texts are copied before loading, so any the file lacks keep this catalog's
    // values.
    read->FTimeChange = FTimeChange;
    read->fKomentary = fKomentary;
    read->FAuthor = FAuthor;
    TStoragePriborLib(*read).Load(aFileName);
    return read;
}

void TPriborLib::TakeFrom(TPriborLib& aSource) {
    // Rebinding comes first, because these types' callbacks still ask aSource.
    for (const auto& pribor : aSource.Items())
        BindNewNumberTip(*pribor);
    // aSource is left with an empty list; the list this catalog held comes back and is freed at
    // the end of the statement, after SetItems has cleared the derived lists.
    SetItems(aSource.SetItems(nullptr));
    FTimeChange = aSource.FTimeChange;
    fKomentary = aSource.fKomentary;
    FAuthor = aSource.FAuthor;
    fPartlyRead = aSource.fPartlyRead;
    Update();
}

void TPriborLib::Save(const std::filesystem::path& aFileName) {
    TStoragePriborLib(*this).Save(aFileName);
}

void TPriborLib::SaveOld(const std::filesystem::path& aFileName) {
    TStoragePriborLib(*this).SaveOld(aFileName);
}

} // namespace catalog
