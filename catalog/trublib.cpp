/*
 * Keeps the pipe catalog in memory and edits it. The catalog owns its types, and each type owns
 * its rows, through unique_ptr, so pointers handed out stay valid until that item is erased or its
 * list is replaced. Types and rows are found, removed and moved by pointer identity through the
 * same helpers. The name and bore lists are rebuilt from the items on each request. Open and Save
 * convert the ANSI file name through the platform layer and leave the byte layout to trubfile.
 */
#include "catalog/trublib.h"

#include "catalog/catalogerror.h"
#include "catalog/trubfile.h"
#include "platform/ansipath.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace catalog {

namespace {

// FreeInstance destroys this catalog, after which pointers from earlier GetInstance calls no
// longer point at a live catalog.
std::unique_ptr<TTrubLib> gProcessTrubLib;

template <class T> std::ptrdiff_t PositionOf(const std::vector<std::unique_ptr<T>>& aList, const T* p) {
    if (!p) return -1;
    const auto found =
        std::find_if(aList.begin(), aList.end(), [p](const auto& item) { return item.get() == p; });
    return found == aList.end() ? -1 : found - aList.begin();
}

// Erasing the unique_ptr frees the item, so the caller's pointer must not be used afterwards.
template <class T> bool Erase(std::vector<std::unique_ptr<T>>& aList, const T* p) {
    const auto i = PositionOf(aList, p);
    if (i < 0) return false;
    aList.erase(aList.begin() + i);
    return true;
}

// Swaps p with its neighbour at offset step (-1 or +1); the new position, or 0 when p is null, not
// in the list or already at that end.
template <class T>
std::int32_t Move(std::vector<std::unique_ptr<T>>& aList, const T* p, std::ptrdiff_t step) {
    const auto i = PositionOf(aList, p);
    const auto target = i + step;
    if (i < 0 || target < 0 || target >= static_cast<std::ptrdiff_t>(aList.size())) return 0;
    std::swap(aList[i], aList[target]);
    return static_cast<std::int32_t>(target);
}

} // namespace

// --- TTrubStr -----------------------------------------------------------------------------------

void TTrubStr::GetRasD() {
    // Millimetres to metres: with NarDy 57 and TolSten 3, RachDy is 0.057 - 0.006 = 0.051.
    fRachDy = fNarDy / 1000 - (2 * fTolSten) / 1000;
}

void TTrubStr::GetTolshSten() {
    // The inverse of GetRasD: NarDy 57 and RachDy 0.051 give ((0.057 - 0.051) / 2) * 1000 = 3.
    fTolSten = ((fNarDy / 1000 - fRachDy) / 2) * 1000;
}

// --- TTrubClass ---------------------------------------------------------------------------------

TTrubClass::TTrubClass() : fItems(std::make_unique<TTrubStrList>()), fDyList(std::make_unique<TDyList>()) {}

TTrubClass::~TTrubClass() = default;

std::unique_ptr<TTrubStrList> TTrubClass::SetItems(std::unique_ptr<TTrubStrList> value) {
    // A null list becomes an empty one, so fItems is never null. The previous list goes back to
    // the caller, whose rows are freed when it is dropped.
    if (!value) value = std::make_unique<TTrubStrList>();
    fItems.swap(value);
    return value;
}

const TDyList& TTrubClass::DyList() {
    // Cleared and refilled on each call, keyed by the bore as decimal text; rows not in use are
    // left out.
    fDyList->Clear();
    for (const auto& row : *fItems)
        if (row->Ispolz()) fDyList->Add(std::to_string(row->Dy()), row.get());
    return *fDyList;
}

std::unique_ptr<TDyList> TTrubClass::SetDyList(std::unique_ptr<TDyList> value) {
    if (!value) value = std::make_unique<TDyList>();
    fDyList.swap(value);
    return value;
}

TTrubStr* TTrubClass::Add() {
    return fItems->emplace_back(std::make_unique<TTrubStr>()).get();
}

bool TTrubClass::Del(const TTrubStr* TrubStr) {
    return Erase(*fItems, TrubStr);
}

TTrubStr* TTrubClass::TrubStr(std::int32_t N) const {
    if (N < 0 || static_cast<std::size_t>(N) >= fItems->size()) return nullptr;
    return (*fItems)[N].get();
}

std::int32_t TTrubClass::MoveUp(const TTrubStr* p) {
    return Move(*fItems, p, -1);
}

std::int32_t TTrubClass::MoveDown(const TTrubStr* p) {
    return Move(*fItems, p, +1);
}

void TTrubClass::GetRasD() {
    for (const auto& row : *fItems)
        row->GetRasD();
}

void TTrubClass::GetTolshSten() {
    for (const auto& row : *fItems)
        row->GetTolshSten();
}

// --- TTrubLib -----------------------------------------------------------------------------------

TTrubLib::TTrubLib(Key)
    : fNameList(std::make_unique<TNameList>()), fItems(std::make_unique<TTrubClassList>()) {}

TTrubLib::~TTrubLib() = default;

TTrubLib* TTrubLib::GetInstance() {
    // Key is private to TTrubLib, so only its own members can build one; the single catalog is
    // made here on first use.
    if (!gProcessTrubLib) gProcessTrubLib = std::make_unique<TTrubLib>(Key{});
    return gProcessTrubLib.get();
}

void TTrubLib::FreeInstance() {
    gProcessTrubLib.reset();
}

const TNameList& TTrubLib::NameList() {
    fNameList->Clear();
    for (const auto& type : *fItems)
        fNameList->Add(type->name(), type.get());
    return *fNameList;
}

std::unique_ptr<TNameList> TTrubLib::SetNameList(std::unique_ptr<TNameList> value) {
    if (!value) value = std::make_unique<TNameList>();
    fNameList.swap(value);
    return value;
}

std::unique_ptr<TTrubClassList> TTrubLib::SetItems(std::unique_ptr<TTrubClassList> value) {
    if (!value) value = std::make_unique<TTrubClassList>();
    fItems.swap(value);
    return value;
}

TTrubClass* TTrubLib::Add() {
    static const std::string name = platform::Utf8ToCp1251("Новый ТИП труб");
    auto& type = fItems->emplace_back(std::make_unique<TTrubClass>());
    type->Setname(name);
    // The number is the new position, so it can repeat after a deletion. With types numbered 0, 1
    // and 2, deleting the first and then adding one gives a second type numbered 2, and number
    // lookups find the earlier one.
    type->SetNMater(static_cast<std::int32_t>(fItems->size() - 1));
    return type.get();
}

bool TTrubLib::Del(const TTrubClass* TrubClass) {
    return Erase(*fItems, TrubClass);
}

bool TTrubLib::Copy(const TTrubClass* p) {
    if (!p) return false;
    static const std::string none = platform::Utf8ToCp1251("нет");
    static const std::string prefix = platform::Utf8ToCp1251("Копия ");
    TTrubClass* copy = Add();
    // A supplier containing "нет" is not copied, so the copy's supplier stays empty. The number is
    // not copied either; the copy keeps the number Add gave it.
    if (p->Post().find(none) == std::string::npos) copy->SetPost(p->Post());
    copy->SetSherohow(p->Sherohow());
    copy->Setname(prefix + p->name());
    for (const auto& row : p->Items())
        *copy->Add() = *row;
    return true;
}

TTrubClass* TTrubLib::GetTrubClass(std::int32_t N, bool AbsolutIndex) const {
    if (N < 0 || static_cast<std::size_t>(N) >= fItems->size()) return nullptr;
    if (AbsolutIndex) return (*fItems)[N].get();
    for (const auto& type : *fItems)
        if (type->NMater() == N) return type.get();
    throw CatalogError("Ошибка: TTrubClass недоступен номер " + std::to_string(N));
}

std::int32_t TTrubLib::MoveUp(const TTrubClass* p) {
    return Move(*fItems, p, -1);
}

std::int32_t TTrubLib::MoveDown(const TTrubClass* p) {
    return Move(*fItems, p, +1);
}

bool TTrubLib::Open(const std::string& aFileName) {
    const std::filesystem::path path = platform::AnsiToPath(aFileName);
    // A folder or a pipe is no catalog either; a name that cannot be looked up says why below.
    const platform::NamedFile found = platform::FindFile(path);
    // A name that does not exist, or whose lookup was refused, gets the not-found message.
    if (!found.exists && (!found.error || platform::IsRefusal(found.error)))
        throw CatalogError("Не удалось найти базу труб - " + platform::PathToUtf8(path));
    ReadTrubFile(*this, platform::ReadWholeFile(path, found), platform::PathToUtf8(path));
    // Recorded only after a whole read. A failed read keeps the old name even though the types
    // were already replaced.
    fFileName = aFileName;
    return true;
}

bool TTrubLib::Save(const std::string& aFileName) {
    // Written whole beside the old file and renamed over it: a failed save keeps the old catalog.
    const std::filesystem::path path = platform::AnsiToPath(aFileName);
    // No copy of the replaced file is kept. A write that raises leaves fFileName unchanged.
    platform::WriteFileSafely(path, TrubFileImage(*this), platform::Backup::None);
    // The name recorded is the one written, which the folder may hold in another case.
    fFileName = platform::PathToAnsi(platform::FindFile(path).name);
    return true;
}

} // namespace catalog
