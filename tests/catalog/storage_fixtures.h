// Catalogs, 2009-layout files and comparisons shared by the storage tests and the fuzz seed maker.
#pragma once

#include "catalog/binaryio.h"
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/cp1251.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace storagetest {

using catalog::PropertyValue;
using catalog::TPriborClass;
using catalog::TPriborLib;
using catalog::TPriborStr;

// Turns the UTF-8 literals of the tests into code page 1251 bytes, the form in which the fixtures
// set every text.
inline std::string Cp(std::string_view utf8) {
    return platform::Utf8ToCp1251(utf8);
}

// Starts from a blank row of Add(false) and sets every numeric field to a value a double holds
// exactly (12.5 and 0.75 are binary fractions), so a saved and reloaded row compares equal;
// Prohodnoi and Enabled keep a new row's values.
inline TPriborStr& AddRow(TPriborClass& aPribor, std::string_view aName, double aKwt, std::int32_t aTip) {
    TPriborStr& row = *aPribor.Add(false);
    row.SetName(Cp(aName));
    row.SetKwt(aKwt);
    row.SetTip(aTip);
    row.SetGlub(100);
    row.SetMas(12.5);
    row.SetLitr(0.75);
    row.SetDlina(400);
    row.SetVisota(500);
    return row;
}

// A plain type with two rows and a sectional one with one row, every field off its default, with
// values that every layout keeps exactly.
inline std::unique_ptr<TPriborLib> SampleCatalog() {
    auto lib = TPriborLib::NewInstance();
    lib->SetKomentary(Cp("Каталог & \"тест\""));
    TPriborClass& plain = *lib->Add();
    plain.Setname(Cp("Второе имя"));
    plain.SetTip(5);
    plain.SetNameP(Cp("Панель <22>"));
    plain.SetPostavka(Cp("Поставщик"));
    plain.SetGrup(3);
    plain.SetOtvod(4);
    plain.SetHod(5);
    plain.SetDyPatrubka(-20);
    plain.SetA(1234.5);
    plain.SetDTm(64.5);
    plain.SetG(300.25);
    plain.Setbeta1(1.5);
    plain.Setbeta2(1.25);
    plain.Setbeta3(1.125);
    plain.SetMatTrub(2);
    plain.SetIzgTerm(6);
    plain.SetTipTerm1Tr(7);
    plain.SetTipTerm2Tr(8);
    plain.SetKoment(Cp("Комментарий; 'кавычки'"));
    plain.SetColJarus(3);
    plain.SetKMSsek14(3.5);
    plain.SetKMSsek13_19(2.5);
    plain.SetKMSsek20(1.5);
    plain.SetAdress(Cp("г. Москва"));
    plain.SetDy(25);
    plain.N() = {1.25, 1.3, 1.35};
    plain.m() = {0.5, 0.0625, 0.25};
    plain.c() = {2, 3, 4};
    plain.p() = {0.5, 1.5, 2.5};
    plain.ag() = {7, 8, 9};
    AddRow(plain, "ПК 22-500", 0.5, 5);
    // The second row differs from the first in Mas (15 against 12.5), so a layout that mixes up
    // the rows of a type shows in Differences.
    AddRow(plain, "ПК 22-600", 0.625, 5).SetMas(15);

    // Only texts and SekcPribor are set here, so this type carries the defaults of its other
    // fields through a layout.
    TPriborClass& sectional = *lib->Add();
    sectional.SetNameP(Cp("Секция"));
    sectional.SetPostavka(Cp("Другой"));
    // SetSekcPribor(true) also sets Tip to 1, so any SetTip on this type would have to come after
    // it.
    sectional.SetSekcPribor(true);
    AddRow(sectional, "Секция 500", 0.15, 1);
    return lib;
}

// Streams whichever alternative the variant holds; a bool prints as 1 or 0, as the stream has no
// boolalpha set.
inline std::string Show(const PropertyValue& aValue) {
    std::ostringstream text;
    std::visit([&text](const auto& v) { text << v; }, aValue);
    return text.str();
}

// The properties (by name) of two objects that differ, as "name: a != b; ", skipping some.
template <class T>
std::string PropertyDifferences(const T& a, const T& b, const std::set<std::string_view>& aSkip = {}) {
    std::string differences;
    // The table is walked in its declared order, so differences are listed in that order.
    for (const auto& property : T::Properties().All()) {
        // Object properties (Items and the triples) have no getter, so they are left to
        // Differences.
        if (property.kind == catalog::PropertyKind::Object || aSkip.count(property.name)) continue;
        const PropertyValue va = property.get(a), vb = property.get(b);
        // The values compare as variants: two different alternatives count as a difference even
        // when their numbers agree.
        if (va != vb) differences += std::string(property.name) + ": " + Show(va) + " != " + Show(vb) + "; ";
    }
    return differences;
}

// Differences of two types: value properties, triples and rows; empty when they agree.
inline std::string Differences(const TPriborClass& a, const TPriborClass& b,
                               const std::set<std::string_view>& aSkipType = {},
                               const std::set<std::string_view>& aSkipRow = {}) {
    std::string differences = PropertyDifferences(a, b, aSkipType);
    for (auto triple :
         {&TPriborClass::N, &TPriborClass::m, &TPriborClass::c, &TPriborClass::p, &TPriborClass::ag}) {
        // Each element is a pointer to the member function that returns a triple by reference;
        // calling it through .* on both types pairs their triples.
        const catalog::TNaprC &ta = (a.*triple)(), &tb = (b.*triple)();
        // The note does not say which triple differs; one note is added for each triple that does.
        if (ta.Vniz != tb.Vniz || ta.Vverx != tb.Vverx || ta.NizNiz != tb.NizNiz) differences += "triple; ";
    }
    // Unequal row counts end the comparison, since pairing rows by index would then run past the
    // shorter list.
    if (a.Items().size() != b.Items().size()) return differences + "row count; ";
    // Rows are paired by position, so a reordered list shows as field differences.
    for (std::size_t i = 0; i < a.Items().size(); ++i)
        differences += PropertyDifferences(*a.Items()[i], *b.Items()[i], aSkipRow);
    return differences;
}

// One type of a 2009-layout file, with numbers as the file stores them.
struct Row2009 {
    // The defaults let a test write a valid one-row type and change only the field it is about.
    std::string Name = "R";
    double Glub = 100, Mas = 12.5, Kwt = 0.5, Litr = 0.75, Dlina = 400, Visota = 500;
    std::int32_t Prohodnoi = 0;
};

struct Type2009 {
    std::string name = "n", NameP = "P", Postavka = "S", Adress = "A", Koment = "K";
    std::int32_t Tip = 2, Grup = 1, Otvod = 2, Hod = 3, DyPatrubka = 15;
    double A = 1000, DTm = 70, G = 360, beta1 = 1.02, beta2 = 1.03, beta3 = 1.07;
    std::int32_t MatTrub = 1, IzgTerm = 2, TipTerm1Tr = 3, TipTerm2Tr = 4, ColJarus = 2;
    double KMSsek14 = 2.9, KMSsek13_19 = 1.7, KMSsek20 = 1.3;
    // Fifteen doubles written in this order right after the three KMS numbers.
    double napr[15] = {1.3, 1.31, 1.32, 0, 0.06, 0, 1, 1.1, 1.2, 2, 2.1, 2.2, 3, 3.1, 3.2};
    // Visible is written as a 32-bit integer, so a test can store values other than 0 and 1.
    std::int32_t Dy = 20, Visible = 1;
    std::vector<Row2009> rows = {Row2009{}};
};

// For example the text "R" gives the int32 2, the byte 1 and the single byte R, with no
// terminator.
inline void CountedText(catalog::BinaryWriter& aWriter, std::string_view aText) {
    aWriter.Int32(static_cast<std::int32_t>(aText.size() + 1));
    aWriter.Byte(static_cast<std::uint8_t>(aText.size()));
    aWriter.Raw(aText);
}

// A 2009-layout file: the 50-byte header (a length byte and its text), the count and the types.
inline std::string File2009(const std::vector<Type2009>& aTypes, std::string_view aHeader = "\x04"
                                                                                            "2009") {
    catalog::BinaryWriter writer;
    // The header is padded with zeros to 50 bytes, so aHeader must not exceed 50 bytes. The
    // default is the length byte 4 and the four characters 2009, split into two literals so the
    // hex escape does not swallow the digits.
    writer.Raw(aHeader);
    writer.Zeros(50 - aHeader.size());
    // After the count each type follows in the field order below, with no separator between types.
    writer.Int32(static_cast<std::int32_t>(aTypes.size()));
    for (const Type2009& t : aTypes) {
        for (const std::string* text : {&t.name, &t.NameP, &t.Postavka, &t.Adress, &t.Koment})
            CountedText(writer, *text);
        for (std::int32_t value : {t.Tip, t.Grup, t.Otvod, t.Hod, t.DyPatrubka})
            writer.Int32(value);
        for (double value : {t.A, t.DTm, t.G, t.beta1, t.beta2, t.beta3})
            writer.Float64(value);
        for (std::int32_t value : {t.MatTrub, t.IzgTerm, t.TipTerm1Tr, t.TipTerm2Tr, t.ColJarus})
            writer.Int32(value);
        for (double value : {t.KMSsek14, t.KMSsek13_19, t.KMSsek20})
            writer.Float64(value);
        for (double value : t.napr)
            writer.Float64(value);
        writer.Int32(t.Dy);
        writer.Int32(t.Visible);
        // The row count comes right before the rows; each row is its counted name, six doubles and
        // Prohodnoi as an int32.
        writer.Int32(static_cast<std::int32_t>(t.rows.size()));
        for (const Row2009& r : t.rows) {
            CountedText(writer, r.Name);
            for (double value : {r.Glub, r.Mas, r.Kwt, r.Litr, r.Dlina, r.Visota})
                writer.Float64(value);
            writer.Int32(r.Prohodnoi);
        }
    }
    return writer.Bytes();
}

} // namespace storagetest
