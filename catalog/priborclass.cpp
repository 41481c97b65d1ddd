/*
 * Holds one device type: its named fields, five owned coefficient triples and an owned list of
 * size rows. The constructor fills the defaults, and the Set functions for owned objects swap in a
 * new object and hand back the old one, never leaving a null. Add appends a row, optionally seeded
 * from the last one, and Assign copies one type into another by value, rows included. Properties
 * lists the fields by name with their kinds and accessors.
 */
#include "catalog/priborclass.h"

#include "platform/cp1251.h"
#include "platform/numformat.h"

#include <algorithm>
#include <utility>

namespace catalog {

namespace {

// The name is converted to code page 1251 once and shared by every new type for both name and
// NameP.
const std::string& NewTypeName() {
    static const std::string name = platform::Utf8ToCp1251("Новый тип");
    return name;
}

const std::string& NewSupplierName() {
    static const std::string name = platform::Utf8ToCp1251("Новый поставщик");
    return name;
}

// The three values go in member order: Vniz, Vverx, NizNiz.
std::unique_ptr<TNaprC> MakeTriple(double aVniz, double aVverx, double aNizNiz) {
    auto triple = std::make_unique<TNaprC>();
    *triple = {aVniz, aVverx, aNizNiz};
    return triple;
}

// Installs the new object and hands back the held one; a null value stands for a fresh object, so
// that the type never holds none.
template <class T> std::unique_ptr<T> Replace(std::unique_ptr<T>& aHeld, std::unique_ptr<T> aValue) {
    // The old object moves to the caller through the swap, so a caller that drops the result
    // destroys it.
    if (!aValue) aValue = std::make_unique<T>();
    aHeld.swap(aValue);
    return aValue;
}

// The name of a further size: a short or already marked name stays, any other gets a leading "*".
std::string FurtherSizeName(const std::string& aLastName) {
    // The length is counted in bytes. For example, "R500" becomes "*R500", while "*R500" and "R50"
    // stay as they are.
    if (aLastName.size() <= 3 || aLastName.front() == '*') return aLastName;
    return '*' + aLastName;
}

} // namespace

// DateEditing is initialized from DateCreate, so DateCreate must be declared first in the class. N
// starts at 1.32 for each connection and m at 0, 0.06, 0. The triples c, p and ag keep the TNaprC
// defaults of 1.0.
TPriborClass::TPriborClass()
    : DateCreate(platform::Today()), DateEditing(DateCreate), fItems(std::make_unique<TPriborStrList>()),
      fName(NewTypeName()), fNameP(NewTypeName()), fPostavka(NewSupplierName()),
      FN(MakeTriple(1.32, 1.32, 1.32)), Fm(MakeTriple(0.0, 0.06, 0.0)), Fc(std::make_unique<TNaprC>()),
      Fp(std::make_unique<TNaprC>()), Fag(std::make_unique<TNaprC>()) {}

TPriborClass::~TPriborClass() = default;

// A null argument installs an empty list; the list held before is returned to the caller.
std::unique_ptr<TPriborStrList> TPriborClass::SetItems(std::unique_ptr<TPriborStrList> value) {
    return Replace(fItems, std::move(value));
}

std::unique_ptr<TNaprC> TPriborClass::SetN(std::unique_ptr<TNaprC> value) {
    return Replace(FN, std::move(value));
}
std::unique_ptr<TNaprC> TPriborClass::Setm(std::unique_ptr<TNaprC> value) {
    return Replace(Fm, std::move(value));
}
std::unique_ptr<TNaprC> TPriborClass::Setc(std::unique_ptr<TNaprC> value) {
    return Replace(Fc, std::move(value));
}
std::unique_ptr<TNaprC> TPriborClass::Setp(std::unique_ptr<TNaprC> value) {
    return Replace(Fp, std::move(value));
}
std::unique_ptr<TNaprC> TPriborClass::Setag(std::unique_ptr<TNaprC> value) {
    return Replace(Fag, std::move(value));
}

// True also sets Tip to 1; false leaves Tip as it was.
void TPriborClass::SetSekcPribor(bool value) {
    FSekcPribor = value;
    if (value) FTip = 1;
}

// Add(false) appends a blank row. Add(true) gives the row the type's Tip and, when rows exist,
// copies the last row's sizes and takes its name through FurtherSizeName. The returned pointer
// belongs to the list and stays valid until the row is removed.
TPriborStr* TPriborClass::Add(bool aOld) {
    auto row = std::make_unique<TPriborStr>();
    if (aOld) {
        if (!fItems->empty()) {
            const TPriborStr& last = *fItems->back();
            row->SetGlub(last.Glub());
            row->SetMas(last.Mas());
            row->SetKwt(last.Kwt());
            row->SetLitr(last.Litr());
            row->SetDlina(last.Dlina());
            row->SetVisota(last.Visota());
            row->SetName(FurtherSizeName(last.Name()));
        }
        row->SetTip(FTip);
    }
    return fItems->emplace_back(std::move(row)).get();
}

bool TPriborClass::Del(const TPriborStr* PriborStr) {
    const auto it = std::find_if(fItems->begin(), fItems->end(),
                                 [PriborStr](const auto& row) { return row.get() == PriborStr; });
    // Rows are matched by address. A null pointer or a row from another list returns false and
    // changes nothing.
    if (PriborStr == nullptr || it == fItems->end()) return false;
    fItems->erase(it);
    return true;
}

void TPriborClass::Assign(const TPriborClass& aSource) {
    // Assigning a type to itself would clear the rows it is about to copy.
    if (&aSource == this) return;
    // Only the plain fields are copied here. SekcPribor, Visible, the two dates and FNewNumberTip
    // keep this object's values.
    fNameP = aSource.fNameP;
    fName = aSource.fName;
    FTip = aSource.FTip;
    fPostavka = aSource.fPostavka;
    fGrup = aSource.fGrup;
    fOtvod = aSource.fOtvod;
    fHod = aSource.fHod;
    fDyPatrubka = aSource.fDyPatrubka;
    fDy = aSource.fDy;
    fA = aSource.fA;
    fDTm = aSource.fDTm;
    fG = aSource.fG;
    fbeta1 = aSource.fbeta1;
    fbeta2 = aSource.fbeta2;
    fbeta3 = aSource.fbeta3;
    fMatTrub = aSource.fMatTrub;
    fIzgTerm = aSource.fIzgTerm;
    fTipTerm1Tr = aSource.fTipTerm1Tr;
    fTipTerm2Tr = aSource.fTipTerm2Tr;
    fKoment = aSource.fKoment;
    fColJarus = aSource.fColJarus;
    fKMSsek14 = aSource.fKMSsek14;
    fKMSsek13_19 = aSource.fKMSsek13_19;
    fKMSsek20 = aSource.fKMSsek20;
    fAdress = aSource.fAdress;

    *FN = *aSource.FN;
    *Fm = *aSource.Fm;
    *Fag = *aSource.Fag;
    *Fc = *aSource.Fc;
    *Fp = *aSource.Fp;

    // Rows are copied by value into fresh blank rows through TPriborStr::Assign, so no row object
    // is shared between the two types.
    fItems->clear();
    for (const auto& row : *aSource.fItems)
        Add(false)->Assign(*row);
}

std::unique_ptr<TPriborClass> TPriborClass::DoClone() const {
    auto clone = std::make_unique<TPriborClass>();
    // Assign skips FNewNumberTip, so it is copied separately. The clone still gets fresh dates
    // from its constructor and its default SekcPribor.
    clone->FNewNumberTip = FNewNumberTip;
    clone->Assign(*this);
    return clone;
}

std::unique_ptr<TPriborStr> TPriborClass::CopyPriborStr(const TPriborStr& aPriborStr) {
    return aPriborStr.DoClone();
}

const PropertyTable<TPriborClass>& TPriborClass::Properties() {
    using K = PropertyKind;
    using C = TPriborClass;
    // The Object entries, for Items and the five triples, carry no accessors here. DateCreate and
    // DateEditing have getters only, so they cannot be set through the table.
    static constexpr Property<C> kProperties[] = {
        ObjectProperty<C>("Items"),
        MakeProperty<C, K::Text, &C::name, &C::Setname>("name"),
        MakeProperty<C, K::Integer, &C::Tip, &C::SetTip>("Tip"),
        MakeProperty<C, K::Text, &C::NameP, &C::SetNameP>("NameP"),
        MakeProperty<C, K::Text, &C::Postavka, &C::SetPostavka>("Postavka"),
        MakeProperty<C, K::Byte, &C::Grup, &C::SetGrup>("Grup"),
        MakeProperty<C, K::Byte, &C::Otvod, &C::SetOtvod>("Otvod"),
        MakeProperty<C, K::Byte, &C::Hod, &C::SetHod>("Hod"),
        MakeProperty<C, K::Integer, &C::DyPatrubka, &C::SetDyPatrubka>("DyPatrubka"),
        MakeProperty<C, K::Float, &C::A, &C::SetA>("A"),
        MakeProperty<C, K::Float, &C::DTm, &C::SetDTm>("DTm"),
        MakeProperty<C, K::Float, &C::G, &C::SetG>("G"),
        MakeProperty<C, K::Float, &C::beta1, &C::Setbeta1>("beta1"),
        MakeProperty<C, K::Float, &C::beta2, &C::Setbeta2>("beta2"),
        MakeProperty<C, K::Float, &C::beta3, &C::Setbeta3>("beta3"),
        MakeProperty<C, K::Byte, &C::MatTrub, &C::SetMatTrub>("MatTrub"),
        MakeProperty<C, K::Byte, &C::IzgTerm, &C::SetIzgTerm>("IzgTerm"),
        MakeProperty<C, K::Byte, &C::TipTerm1Tr, &C::SetTipTerm1Tr>("TipTerm1Tr"),
        MakeProperty<C, K::Byte, &C::TipTerm2Tr, &C::SetTipTerm2Tr>("TipTerm2Tr"),
        MakeProperty<C, K::Text, &C::Koment, &C::SetKoment>("Koment"),
        MakeProperty<C, K::Integer, &C::ColJarus, &C::SetColJarus>("ColJarus"),
        MakeProperty<C, K::Float, &C::KMSsek14, &C::SetKMSsek14>("KMSsek14"),
        MakeProperty<C, K::Float, &C::KMSsek13_19, &C::SetKMSsek13_19>("KMSsek13_19"),
        MakeProperty<C, K::Float, &C::KMSsek20, &C::SetKMSsek20>("KMSsek20"),
        MakeProperty<C, K::Text, &C::Adress, &C::SetAdress>("Adress"),
        MakeProperty<C, K::Integer, &C::Dy, &C::SetDy>("Dy"),
        MakeProperty<C, K::Boolean, &C::Visible, &C::SetVisible>("Visible"),
        ObjectProperty<C>("N"),
        ObjectProperty<C>("m"),
        ObjectProperty<C>("c"),
        ObjectProperty<C>("p"),
        ObjectProperty<C>("ag"),
        MakeProperty<C, K::Boolean, &C::SekcPribor, &C::SetSekcPribor>("SekcPribor"),
        MakeProperty<C, K::Date, &C::DateCreate>("DateCreate"),
        MakeProperty<C, K::Date, &C::DateEditing>("DateEditing"),
    };
    static constexpr PropertyTable<C> kTable{kProperties};
    return kTable;
}

} // namespace catalog
