// One size row of a device type.
#pragma once

#include "catalog/properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace catalog {

class TPriborStr {
public:
    virtual ~TPriborStr() = default;

    const std::string& Name() const { return fName; }
    void SetName(std::string value) { fName = std::move(value); }
    double Kwt() const { return fKwt; }
    void SetKwt(double value) { fKwt = value; }
    double Visota() const { return fVisota; }
    void SetVisota(double value) { fVisota = value; }
    double Dlina() const { return FDlina; }
    void SetDlina(double value) { FDlina = value; }
    double Glub() const { return fGlub; }
    void SetGlub(double value) { fGlub = value; }
    double Mas() const { return fMas; }
    void SetMas(double value) { fMas = value; }
    double Litr() const { return fLitr; }
    void SetLitr(double value) { fLitr = value; }
    std::int32_t Tip() const { return FTip; }
    void SetTip(std::int32_t value) { FTip = value; }
    bool Prohodnoi() const { return fProhodnoi; }
    void SetProhodnoi(bool value) { fProhodnoi = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }

    // Copies the sizes, output, name and Prohodnoi; Tip and Enabled stay.
    void Assign(const TPriborStr& aSource);
    // A new row assigned from this one (Tip 0, Enabled true); the caller owns it.
    std::unique_ptr<TPriborStr> DoClone() const;

    // Name, Kwt, Visota, Dlina, Glub, Mas, Litr, Tip, Prohodnoi, Enabled.
    static const PropertyTable<TPriborStr>& Properties();

private:
    std::int32_t FTip = 0;
    double fGlub = 0;
    double fMas = 0;
    double fKwt = 0;
    double fLitr = 0;
    std::string fName;
    double fVisota = 0;
    bool fProhodnoi = false;
    double FDlina = 0;
    bool FEnabled = true;
};

// The owning list of a type's rows, in row order.
using TPriborStrList = std::vector<std::unique_ptr<TPriborStr>>;

} // namespace catalog
