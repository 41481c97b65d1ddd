/*
 * Copies a size row's values from another row and lists the row's properties, so that tables can
 * read and write them by name.
 */
#include "catalog/priborstr.h"

namespace catalog {

// Tip and Enabled are left as they are, so a row assigned from another keeps its own number and
// enabled state.
void TPriborStr::Assign(const TPriborStr& aSource) {
    fGlub = aSource.fGlub;
    fMas = aSource.fMas;
    fKwt = aSource.fKwt;
    fLitr = aSource.fLitr;
    fName = aSource.fName;
    FDlina = aSource.FDlina;
    fVisota = aSource.fVisota;
    fProhodnoi = aSource.fProhodnoi;
}

std::unique_ptr<TPriborStr> TPriborStr::DoClone() const {
    // The new row keeps the defaults Tip 0 and Enabled true, because Assign copies neither of
    // them.
    auto clone = std::make_unique<TPriborStr>();
    clone->Assign(*this);
    return clone;
}

const PropertyTable<TPriborStr>& TPriborStr::Properties() {
    using K = PropertyKind;
    using S = TPriborStr;
    // Static storage keeps the array alive for the span the table holds; the order here is the
    // order callers see in All.
    static constexpr Property<S> kProperties[] = {
        MakeProperty<S, K::Text, &S::Name, &S::SetName>("Name"),
        MakeProperty<S, K::Float, &S::Kwt, &S::SetKwt>("Kwt"),
        MakeProperty<S, K::Float, &S::Visota, &S::SetVisota>("Visota"),
        MakeProperty<S, K::Float, &S::Dlina, &S::SetDlina>("Dlina"),
        MakeProperty<S, K::Float, &S::Glub, &S::SetGlub>("Glub"),
        MakeProperty<S, K::Float, &S::Mas, &S::SetMas>("Mas"),
        MakeProperty<S, K::Float, &S::Litr, &S::SetLitr>("Litr"),
        MakeProperty<S, K::Integer, &S::Tip, &S::SetTip>("Tip"),
        MakeProperty<S, K::Boolean, &S::Prohodnoi, &S::SetProhodnoi>("Prohodnoi"),
        MakeProperty<S, K::Boolean, &S::Enabled, &S::SetEnabled>("Enabled"),
    };
    static constexpr PropertyTable<S> kTable{kProperties};
    return kTable;
}

} // namespace catalog
