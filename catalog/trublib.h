// The pipe catalog in memory: pipe types with their sizes, and the lists derived from them.
#pragma once

#include "catalog/keylist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalog {

// One size of a pipe type.
class TTrubStr {
public:
    std::int32_t Dy() const { return fDy; }
    void SetDy(std::int32_t value) { fDy = value; }
    double NarDy() const { return fNarDy; }
    void SetNarDy(double value) { fNarDy = value; }
    double TolSten() const { return fTolSten; }
    void SetTolSten(double value) { fTolSten = value; }
    double Massa() const { return fMassa; }
    void SetMassa(double value) { fMassa = value; }
    double Byhta() const { return fByhta; }
    void SetByhta(double value) { fByhta = value; }
    double Darm() const { return fDArm; }
    void SetDarm(double value) { fDArm = value; }
    double RachDy() const { return fRachDy; }
    void SetRachDy(double value) { fRachDy = value; }
    const std::string& Gost() const { return fGost; }
    void SetGost(std::string value) { fGost = std::move(value); }
    std::int32_t NMater() const { return fNMater; }
    void SetNMater(std::int32_t value) { fNMater = value; }
    bool Ispolz() const { return fIspolz; }
    void SetIspolz(bool value) { fIspolz = value; }

    // RachDy, in metres, from the outer diameter and the wall in millimetres.
    void GetRasD();
    // TolSten from the outer diameter and RachDy.
    void GetTolshSten();

private:
    std::int32_t fDy = 0;
    double fNarDy = 0;
    double fTolSten = 0;
    double fMassa = 0;
    double fByhta = 0;
    double fDArm = 0;
    double fRachDy = 0;
    std::string fGost;
    std::int32_t fNMater = 0;
    bool fIspolz = false;
};

using TTrubStrList = std::vector<std::unique_ptr<TTrubStr>>;
using TDyList = TKeyList<TTrubStr>;

// One pipe type: its sizes, name, supplier, number and roughness.
class TTrubClass {
public:
    TTrubClass();
    virtual ~TTrubClass();
    TTrubClass(const TTrubClass&) = delete;
    TTrubClass& operator=(const TTrubClass&) = delete;

    TTrubStrList& Items() { return *fItems; }
    const TTrubStrList& Items() const { return *fItems; }
    // Takes ownership of the new list and hands back the previous one.
    std::unique_ptr<TTrubStrList> SetItems(std::unique_ptr<TTrubStrList> value);
    const std::string& name() const { return fName; }
    void Setname(std::string value) { fName = std::move(value); }
    const std::string& Post() const { return fPost; }
    void SetPost(std::string value) { fPost = std::move(value); }
    std::int32_t NMater() const { return fNMater; }
    void SetNMater(std::int32_t value) { fNMater = value; }
    float Sherohow() const { return fSherohow; }
    void SetSherohow(float value) { fSherohow = value; }
    // The bores of the sizes in use, in row order; rebuilt on every call.
    const TDyList& DyList();
    // Takes ownership of the new list and hands back the previous one.
    std::unique_ptr<TDyList> SetDyList(std::unique_ptr<TDyList> value);

    // Appends a new row.
    TTrubStr* Add();
    // Removes and frees the row; false when it is null or not a row of this type.
    bool Del(const TTrubStr* TrubStr);
    // The row at position N, or null.
    TTrubStr* TrubStr(std::int32_t N) const;
    // Move the row one place; the new position, or 0 when nothing moved.
    std::int32_t MoveUp(const TTrubStr* p);
    std::int32_t MoveDown(const TTrubStr* p);
    // The row operations of the same name on every row.
    void GetRasD();
    void GetTolshSten();

private:
    std::unique_ptr<TTrubStrList> fItems;
    std::string fName;
    std::string fPost;
    std::int32_t fNMater = 0;
    float fSherohow = 0;
    std::unique_ptr<TDyList> fDyList;
};

using TTrubClassList = std::vector<std::unique_ptr<TTrubClass>>;
using TNameList = TKeyList<TTrubClass>;

// The pipe catalog; one instance serves the process.
class TTrubLib {
    struct Key {
        explicit Key() = default;
    };

public:
    explicit TTrubLib(Key);
    virtual ~TTrubLib();
    TTrubLib(const TTrubLib&) = delete;
    TTrubLib& operator=(const TTrubLib&) = delete;

    // The process-wide catalog, created empty on first use and again after FreeInstance.
    static TTrubLib* GetInstance();
    // Destroys the process-wide catalog, if any.
    static void FreeInstance();

    const std::string& FileName() const { return fFileName; }
    void SetFileName(std::string value) { fFileName = std::move(value); }
    // The type names, in catalog order; rebuilt on every call.
    const TNameList& NameList();
    // Takes ownership of the new list and hands back the previous one.
    std::unique_ptr<TNameList> SetNameList(std::unique_ptr<TNameList> value);
    TTrubClassList& Items() { return *fItems; }
    const TTrubClassList& Items() const { return *fItems; }
    // Takes ownership of the new list and hands back the previous one.
    std::unique_ptr<TTrubClassList> SetItems(std::unique_ptr<TTrubClassList> value);

    // Appends a new type numbered by its position.
    TTrubClass* Add();
    // Removes and frees the type; false when it is not in Items.
    bool Del(const TTrubClass* TrubClass);
    // Appends a copy of the type, which may belong to another catalog; false when p is null.
    bool Copy(const TTrubClass* p);
    // The type at position N (AbsolutIndex) or the first numbered N; null when N is not a
    // position, raises CatalogError when no type bears the number.
    TTrubClass* GetTrubClass(std::int32_t N, bool AbsolutIndex) const;
    // Move the type one place; the new position, or 0 when nothing moved.
    std::int32_t MoveUp(const TTrubClass* p);
    std::int32_t MoveDown(const TTrubClass* p);

    // Replaces the types by those of the pipe catalog file (either layout). File names are ANSI
    // text; messages name the file in UTF-8.
    bool Open(const std::string& aFileName);
    // Writes the catalog file in the current layout, replacing the file as a whole.
    bool Save(const std::string& aFileName);

private:
    std::string fFileName;
    std::unique_ptr<TNameList> fNameList;
    std::unique_ptr<TTrubClassList> fItems;
};

} // namespace catalog
