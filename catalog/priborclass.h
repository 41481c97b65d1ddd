// One heating-device type: names, supplier, hydraulic and thermal data, valve choices, size rows.
#pragma once

#include "catalog/naprc.h"
#include "catalog/priborstr.h"
#include "catalog/properties.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace catalog {

class TPriborClass {
public:
    TPriborClass(); // defaults of a new type, today in both dates
    virtual ~TPriborClass();

    TPriborClass(const TPriborClass&) = delete;
    TPriborClass& operator=(const TPriborClass&) = delete;

    // The size rows; the setter takes ownership of the new list and hands back the previous one.
    TPriborStrList& Items() { return *fItems; }
    const TPriborStrList& Items() const { return *fItems; }
    std::unique_ptr<TPriborStrList> SetItems(std::unique_ptr<TPriborStrList> value);

    const std::string& name() const { return fName; }
    void Setname(std::string value) { fName = std::move(value); }
    std::int32_t Tip() const { return FTip; }
    void SetTip(std::int32_t value) { FTip = value; }
    const std::string& NameP() const { return fNameP; }
    void SetNameP(std::string value) { fNameP = std::move(value); }
    const std::string& Postavka() const { return fPostavka; }
    void SetPostavka(std::string value) { fPostavka = std::move(value); }
    std::uint8_t Grup() const { return fGrup; }
    void SetGrup(std::uint8_t value) { fGrup = value; }
    std::uint8_t Otvod() const { return fOtvod; }
    void SetOtvod(std::uint8_t value) { fOtvod = value; }
    std::uint8_t Hod() const { return fHod; }
    void SetHod(std::uint8_t value) { fHod = value; }
    std::int32_t DyPatrubka() const { return fDyPatrubka; }
    void SetDyPatrubka(std::int32_t value) { fDyPatrubka = value; }
    double A() const { return fA; }
    void SetA(double value) { fA = value; }
    double DTm() const { return fDTm; }
    void SetDTm(double value) { fDTm = value; }
    double G() const { return fG; }
    void SetG(double value) { fG = value; }
    double beta1() const { return fbeta1; }
    void Setbeta1(double value) { fbeta1 = value; }
    double beta2() const { return fbeta2; }
    void Setbeta2(double value) { fbeta2 = value; }
    double beta3() const { return fbeta3; }
    void Setbeta3(double value) { fbeta3 = value; }
    std::uint8_t MatTrub() const { return fMatTrub; }
    void SetMatTrub(std::uint8_t value) { fMatTrub = value; }
    std::uint8_t IzgTerm() const { return fIzgTerm; }
    void SetIzgTerm(std::uint8_t value) { fIzgTerm = value; }
    std::uint8_t TipTerm1Tr() const { return fTipTerm1Tr; }
    void SetTipTerm1Tr(std::uint8_t value) { fTipTerm1Tr = value; }
    std::uint8_t TipTerm2Tr() const { return fTipTerm2Tr; }
    void SetTipTerm2Tr(std::uint8_t value) { fTipTerm2Tr = value; }
    const std::string& Koment() const { return fKoment; }
    void SetKoment(std::string value) { fKoment = std::move(value); }
    std::int32_t ColJarus() const { return fColJarus; }
    void SetColJarus(std::int32_t value) { fColJarus = value; }
    double KMSsek14() const { return fKMSsek14; }
    void SetKMSsek14(double value) { fKMSsek14 = value; }
    double KMSsek13_19() const { return fKMSsek13_19; }
    void SetKMSsek13_19(double value) { fKMSsek13_19 = value; }
    double KMSsek20() const { return fKMSsek20; }
    void SetKMSsek20(double value) { fKMSsek20 = value; }
    const std::string& Adress() const { return fAdress; }
    void SetAdress(std::string value) { fAdress = std::move(value); }
    std::int32_t Dy() const { return fDy; }
    void SetDy(std::int32_t value) { fDy = value; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { fVisible = value; }

    // The five triples always exist; each setter takes ownership of the new triple and hands back
    // the previous one.
    TNaprC& N() const { return *FN; }
    std::unique_ptr<TNaprC> SetN(std::unique_ptr<TNaprC> value);
    TNaprC& m() const { return *Fm; }
    std::unique_ptr<TNaprC> Setm(std::unique_ptr<TNaprC> value);
    TNaprC& c() const { return *Fc; }
    std::unique_ptr<TNaprC> Setc(std::unique_ptr<TNaprC> value);
    TNaprC& p() const { return *Fp; }
    std::unique_ptr<TNaprC> Setp(std::unique_ptr<TNaprC> value);
    TNaprC& ag() const { return *Fag; }
    std::unique_ptr<TNaprC> Setag(std::unique_ptr<TNaprC> value);

    bool SekcPribor() const { return FSekcPribor; }
    // True also makes the type sectional (Tip 1); false leaves Tip alone.
    void SetSekcPribor(bool value);

    double DateCreate;                           // day the type was created
    double DateEditing;                          // day the type was last edited
    void* _PoglItem = nullptr;                   // never read or written by the library
    std::function<std::int32_t()> FNewNumberTip; // a free type number of the creating catalog

    // Appends a new row: blank with Tip 0, or (aOld) starting from the last row, marked with "*".
    TPriborStr* Add(bool aOld);
    // Removes and frees the row when it is one of this type's; false otherwise.
    bool Del(const TPriborStr* PriborStr);
    // Makes this type a copy of aSource (not Visible, SekcPribor, the dates or the callback).
    void Assign(const TPriborClass& aSource);
    // A new type with this one's callback, assigned from this one; the caller owns it.
    std::unique_ptr<TPriborClass> DoClone() const;
    // A clone of the row that belongs to no type; the caller owns it.
    static std::unique_ptr<TPriborStr> CopyPriborStr(const TPriborStr& aPriborStr);

    // Items, name, Tip, NameP, ..., SekcPribor, DateCreate, DateEditing in declaration order.
    static const PropertyTable<TPriborClass>& Properties();

private:
    std::unique_ptr<TPriborStrList> fItems;
    std::string fName;
    std::int32_t FTip = 0;
    std::string fNameP;
    std::string fPostavka;
    std::uint8_t fGrup = 0;
    std::uint8_t fOtvod = 1;
    std::uint8_t fHod = 2;
    std::int32_t fDyPatrubka = 15;
    double fA = 1000.0;
    double fDTm = 70.0;
    double fG = 360.0;
    double fbeta1 = 1.02;
    double fbeta2 = 1.02;
    double fbeta3 = 1.07;
    std::uint8_t fMatTrub = 0;
    std::uint8_t fIzgTerm = 0;
    std::uint8_t fTipTerm1Tr = 0;
    std::uint8_t fTipTerm2Tr = 0;
    std::string fKoment;
    std::int32_t fColJarus = 1;
    double fKMSsek14 = 2.9;
    double fKMSsek13_19 = 1.7;
    double fKMSsek20 = 1.3;
    std::string fAdress;
    std::int32_t fDy = 20;
    bool fVisible = true;
    std::unique_ptr<TNaprC> FN;
    std::unique_ptr<TNaprC> Fm;
    std::unique_ptr<TNaprC> Fc;
    std::unique_ptr<TNaprC> Fp;
    std::unique_ptr<TNaprC> Fag;
    bool FSekcPribor = false;
};

// The owning list of a catalog's types, in catalog order.
using TPriborClassList = std::vector<std::unique_ptr<TPriborClass>>;

} // namespace catalog
