// The import mask: which column of a semicolon-separated table holds which value, the fixed values
// that replace a column, and the texts each imported device type receives. Stored beside the table
// in an ini file (the table's name with ".ini" appended).
#pragma once

#include "catalog/properties.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace editor {

class TMaska {
public:
    // Told the name of a property that changed, or an empty name when all of them did; the
    // import dialog passes it on to its bindings.
    using ChangeHandler = std::function<void(std::string_view name)>;
    void SetOnChange(ChangeHandler handler) { fOnChange = std::move(handler); }

    // Column numbers are 0-based field positions; texts are 1251.
    std::int32_t Visota() const { return fVisota; }
    void SetVisota(std::int32_t value);
    std::int32_t Massa() const { return fMassa; }
    void SetMassa(std::int32_t value);
    std::int32_t Glub() const { return fGlub; }
    void SetGlub(std::int32_t value);
    std::int32_t Kwt() const { return fKwt; }
    void SetKwt(std::int32_t value);
    std::int32_t NameTip() const { return FNameTip; }
    void SetNameTip(std::int32_t value);
    std::int32_t NamePrib() const { return FNamePrib; }
    void SetNamePrib(std::int32_t value);
    std::int32_t Litr() const { return fLitr; }
    void SetLitr(std::int32_t value);
    const std::string& Adress() const { return fAdress; }
    void SetAdress(std::string value);
    const std::string& Postavshik() const { return FPostavshik; }
    void SetPostavshik(std::string value);
    const std::string& Koment() const { return fKoment; }
    void SetKoment(std::string value);
    bool YesOtherCol() const { return FYesOtherCol; }
    void SetYesOtherCol(bool value);
    bool NewEditKoment() const { return FNewEditKoment; }
    void SetNewEditKoment(bool value);
    std::int32_t Dlina() const { return FDlina; }
    void SetDlina(std::int32_t value);
    bool IsKwt() const { return FIsKwt; }
    void SetIsKwt(bool value);

    // The fixed values only store: a bound control keeps showing the old value until the next
    // notification of all properties.
    double DefLitr() const { return FDefLitr; }
    void SetDefLitr(double value) { FDefLitr = value; }
    double DefVisota() const { return FDefVisota; }
    void SetDefVisota(double value) { FDefVisota = value; }
    double DefDlina() const { return FDefDlina; }
    void SetDefDlina(double value) { FDefDlina = value; }
    double DefMassa() const { return FDefMassa; }
    void SetDefMassa(double value) { FDefMassa = value; }
    double DefGlub() const { return FDefGlub; }
    void SetDefGlub(double value) { FDefGlub = value; }
    double DefKwt() const { return FDefKwt; }
    void SetDefKwt(double value) { FDefKwt = value; }

    bool IsSeekTipLitr() const { return FIsSeekTipLitr; }
    void SetIsSeekTipLitr(bool value);
    bool IsSeekTipVisota() const { return FIsSeekTipVisota; }
    void SetIsSeekTipVisota(bool value);
    bool IsSeekTipDlina() const { return FIsSeekTipDlina; }
    void SetIsSeekTipDlina(bool value);
    bool IsSeekTipMassa() const { return FIsSeekTipMassa; }
    void SetIsSeekTipMassa(bool value);
    bool IsSeekTipGlub() const { return FIsSeekTipGlub; }
    void SetIsSeekTipGlub(bool value);
    bool IsSeekTipKwt() const { return FIsSeekTipKwt; }
    void SetIsSeekTipKwt(bool value);

    // Reads the mask from the ini file when it exists (a missing key gives its default), then
    // reports that all properties changed, also when there was no file.
    void LoadFromFile(const std::filesystem::path& aFileName);
    // Writes every value, key by key, keeping the file's other sections and keys; raises
    // platform::FileError naming the file when it cannot be written.
    void SaveToFile(const std::filesystem::path& aFileName) const;

    // The 26 properties, Visota to IsSeekTipKwt, in declaration order.
    static const catalog::PropertyTable<TMaska>& Properties();

private:
    void Changed(std::string_view name) const;

    ChangeHandler fOnChange;
    std::int32_t fVisota = 0;
    std::int32_t fMassa = 0;
    std::int32_t fGlub = 0;
    std::int32_t fKwt = 0;
    std::int32_t FNameTip = 0;
    std::int32_t FNamePrib = 0;
    std::int32_t fLitr = 0;
    std::string fAdress;
    std::string FPostavshik;
    std::string fKoment;
    bool FYesOtherCol = false;
    bool FNewEditKoment = false;
    std::int32_t FDlina = 0;
    bool FIsKwt = false;
    double FDefLitr = 0;
    double FDefVisota = 0;
    double FDefDlina = 0;
    double FDefMassa = 0;
    double FDefGlub = 0;
    double FDefKwt = 0;
    bool FIsSeekTipLitr = false;
    bool FIsSeekTipVisota = false;
    bool FIsSeekTipDlina = false;
    bool FIsSeekTipMassa = false;
    bool FIsSeekTipGlub = false;
    bool FIsSeekTipKwt = false;
};

} // namespace editor
