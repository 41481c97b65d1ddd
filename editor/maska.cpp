/*
 * Holds the import mask (which table columns hold which values, fixed values, texts and switches)
 * and reads and writes it as an INI file. kProperties exposes every field by name as a typed
 * property; kKeys maps each INI section and key to one property and a KeyRule that decides how a
 * missing or unreadable value is treated. LoadFromFile and SaveToFile both walk kKeys in order,
 * setting and getting values through the property table. Every setter reports its property's name
 * to the change handler, which LoadFromFile holds back during a load and calls once afterwards
 * with an empty name.
 */
#include "editor/maska.h"

#include "platform/files.h"
#include "platform/inifile.h"

#include <array>
#include <optional>
#include <utility>

namespace editor {
namespace {

using catalog::MakeProperty;
using catalog::PropertyKind;

// LoadFromFile and SaveToFile look up each property named in kKeys here and use the result
// directly, so every such name needs an entry here.
const std::array<catalog::Property<TMaska>, 26> kProperties = {
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Visota, &TMaska::SetVisota>("Visota"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Massa, &TMaska::SetMassa>("Massa"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Glub, &TMaska::SetGlub>("Glub"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Kwt, &TMaska::SetKwt>("Kwt"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::NameTip, &TMaska::SetNameTip>("NameTip"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::NamePrib, &TMaska::SetNamePrib>("NamePrib"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Litr, &TMaska::SetLitr>("Litr"),
    MakeProperty<TMaska, PropertyKind::Text, &TMaska::Adress, &TMaska::SetAdress>("Adress"),
    MakeProperty<TMaska, PropertyKind::Text, &TMaska::Postavshik, &TMaska::SetPostavshik>("Postavshik"),
    MakeProperty<TMaska, PropertyKind::Text, &TMaska::Koment, &TMaska::SetKoment>("Koment"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::YesOtherCol, &TMaska::SetYesOtherCol>("YesOtherCol"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::NewEditKoment, &TMaska::SetNewEditKoment>(
        "NewEditKoment"),
    MakeProperty<TMaska, PropertyKind::Integer, &TMaska::Dlina, &TMaska::SetDlina>("Dlina"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsKwt, &TMaska::SetIsKwt>("IsKwt"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefLitr, &TMaska::SetDefLitr>("DefLitr"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefVisota, &TMaska::SetDefVisota>("DefVisota"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefDlina, &TMaska::SetDefDlina>("DefDlina"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefMassa, &TMaska::SetDefMassa>("DefMassa"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefGlub, &TMaska::SetDefGlub>("DefGlub"),
    MakeProperty<TMaska, PropertyKind::Float, &TMaska::DefKwt, &TMaska::SetDefKwt>("DefKwt"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipLitr, &TMaska::SetIsSeekTipLitr>(
        "IsSeekTipLitr"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipVisota, &TMaska::SetIsSeekTipVisota>(
        "IsSeekTipVisota"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipDlina, &TMaska::SetIsSeekTipDlina>(
        "IsSeekTipDlina"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipMassa, &TMaska::SetIsSeekTipMassa>(
        "IsSeekTipMassa"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipGlub, &TMaska::SetIsSeekTipGlub>(
        "IsSeekTipGlub"),
    MakeProperty<TMaska, PropertyKind::Boolean, &TMaska::IsSeekTipKwt, &TMaska::SetIsSeekTipKwt>(
        "IsSeekTipKwt"),
};

// Properties() hands out this table, and LoadFromFile and SaveToFile search it by name.
const catalog::PropertyTable<TMaska> kTable{kProperties};

// How a key of an existing mask file is read.
enum class KeyRule {
    Column, // integer; missing or unreadable gives the default
    Text,   // missing gives the empty text
    Switch, // integer, non-zero for true; missing or unreadable gives the default
    Fixed,  // read only when present; empty or not a number gives 0
    LookUp, // read only when present; not an integer gives true
};

// section and key name the INI entry, property the table entry; they differ only for Postav, which
// is read into Postavshik. byDefault is read only by the Column and Switch rules.
struct MaskKey {
    std::string_view section;
    std::string_view key;
    std::string_view property;
    KeyRule rule;
    std::int32_t byDefault = 0;
};

// The keys in the order they are written and read.
constexpr std::array<MaskKey, 26> kKeys = {{
    {"Maska", "NameTip", "NameTip", KeyRule::Column, 1},
    {"Maska", "NamePrib", "NamePrib", KeyRule::Column, 2},
    {"Maska", "Kwt", "Kwt", KeyRule::Column, 3},
    {"Maska", "Visota", "Visota", KeyRule::Column, 4},
    {"Maska", "Glub", "Glub", KeyRule::Column, 5},
    {"Maska", "Dlina", "Dlina", KeyRule::Column, 6},
    {"Maska", "Massa", "Massa", KeyRule::Column, 7},
    {"Maska", "Litr", "Litr", KeyRule::Column, 8},
    {"Data", "DefKwt", "DefKwt", KeyRule::Fixed},
    {"Data", "DefVisota", "DefVisota", KeyRule::Fixed},
    {"Data", "DefGlub", "DefGlub", KeyRule::Fixed},
    {"Data", "DefDlina", "DefDlina", KeyRule::Fixed},
    {"Data", "DefMassa", "DefMassa", KeyRule::Fixed},
    {"Data", "DefLitr", "DefLitr", KeyRule::Fixed},
    {"Data", "Postav", "Postavshik", KeyRule::Text},
    {"Data", "Adress", "Adress", KeyRule::Text},
    {"Data", "Koment", "Koment", KeyRule::Text},
    {"Data", "YesOtherCol", "YesOtherCol", KeyRule::Switch, 1},
    {"Data", "NewEditKoment", "NewEditKoment", KeyRule::Switch, 0},
    {"Data", "IsKwt", "IsKwt", KeyRule::Switch, 1},
    {"Data", "IsSeekTipKwt", "IsSeekTipKwt", KeyRule::LookUp},
    {"Data", "IsSeekTipVisota", "IsSeekTipVisota", KeyRule::LookUp},
    {"Data", "IsSeekTipGlub", "IsSeekTipGlub", KeyRule::LookUp},
    {"Data", "IsSeekTipDlina", "IsSeekTipDlina", KeyRule::LookUp},
    {"Data", "IsSeekTipMassa", "IsSeekTipMassa", KeyRule::LookUp},
    {"Data", "IsSeekTipLitr", "IsSeekTipLitr", KeyRule::LookUp},
}};

// The value of a key of an existing file, or nothing to leave the property as it is.
std::optional<catalog::PropertyValue> ReadKey(const platform::IniFile& ini, const MaskKey& k) {
    // Each rule's reader is paired in kKeys with properties of the matching kind: Column with
    // Integer, Text with Text, Switch and LookUp with Boolean, Fixed with Float, so the returned
    // value fits the property's set.
    switch (k.rule) {
    case KeyRule::Column:
        // A file without the key takes the column from kKeys, numbered 1 to 8 in key order; for
        // example, a mask lacking Kwt reads column 3.
        return ini.ReadInteger(k.section, k.key, k.byDefault);
    case KeyRule::Text:
        return ini.ReadString(k.section, k.key, "");
    case KeyRule::Switch:
        // A missing key gives true for YesOtherCol and IsKwt and false for NewEditKoment.
        return ini.ReadBool(k.section, k.key, k.byDefault != 0);
    case KeyRule::Fixed:
        // A missing fixed value is not read, so the property keeps what it held before the load.
        if (ini.ValueExists(k.section, k.key)) return ini.ReadFloat(k.section, k.key, 0.0);
        break;
    case KeyRule::LookUp:
        // A present key that is no integer turns the lookup on.
        if (ini.ValueExists(k.section, k.key)) return ini.ReadBool(k.section, k.key, true);
        break;
    }
    return std::nullopt;
}

} // namespace

const catalog::PropertyTable<TMaska>& TMaska::Properties() {
    return kTable;
}

// A null handler, as during a load, makes this do nothing.
void TMaska::Changed(std::string_view name) const {
    if (fOnChange) fOnChange(name);
}

// Each setter stores the value and then reports its property's name, even when the value is
// unchanged.
void TMaska::SetVisota(std::int32_t value) {
    fVisota = value;
    Changed("Visota");
}
void TMaska::SetMassa(std::int32_t value) {
    fMassa = value;
    Changed("Massa");
}
void TMaska::SetGlub(std::int32_t value) {
    fGlub = value;
    Changed("Glub");
}
void TMaska::SetKwt(std::int32_t value) {
    fKwt = value;
    Changed("Kwt");
}
void TMaska::SetNameTip(std::int32_t value) {
    FNameTip = value;
    Changed("NameTip");
}
void TMaska::SetNamePrib(std::int32_t value) {
    FNamePrib = value;
    Changed("NamePrib");
}
void TMaska::SetLitr(std::int32_t value) {
    fLitr = value;
    Changed("Litr");
}
void TMaska::SetAdress(std::string value) {
    fAdress = std::move(value);
    Changed("Adress");
}
void TMaska::SetPostavshik(std::string value) {
    FPostavshik = std::move(value);
    Changed("Postavshik");
}
void TMaska::SetKoment(std::string value) {
    fKoment = std::move(value);
    Changed("Koment");
}
void TMaska::SetYesOtherCol(bool value) {
    FYesOtherCol = value;
    Changed("YesOtherCol");
}
void TMaska::SetNewEditKoment(bool value) {
    FNewEditKoment = value;
    Changed("NewEditKoment");
}
void TMaska::SetDlina(std::int32_t value) {
    FDlina = value;
    Changed("Dlina");
}
void TMaska::SetIsKwt(bool value) {
    FIsKwt = value;
    Changed("IsKwt");
}
void TMaska::SetIsSeekTipLitr(bool value) {
    FIsSeekTipLitr = value;
    Changed("IsSeekTipLitr");
}
void TMaska::SetIsSeekTipVisota(bool value) {
    FIsSeekTipVisota = value;
    Changed("IsSeekTipVisota");
}
void TMaska::SetIsSeekTipDlina(bool value) {
    FIsSeekTipDlina = value;
    Changed("IsSeekTipDlina");
}
void TMaska::SetIsSeekTipMassa(bool value) {
    FIsSeekTipMassa = value;
    Changed("IsSeekTipMassa");
}
void TMaska::SetIsSeekTipGlub(bool value) {
    FIsSeekTipGlub = value;
    Changed("IsSeekTipGlub");
}
void TMaska::SetIsSeekTipKwt(bool value) {
    FIsSeekTipKwt = value;
    Changed("IsSeekTipKwt");
}

void TMaska::LoadFromFile(const std::filesystem::path& aFileName) {
    // Without the file no key is read and every property keeps its value.
    if (platform::FindFile(aFileName).exists) {
        // The controls hear of the new mask once, at the end.
        ChangeHandler handler = std::exchange(fOnChange, nullptr);
        platform::IniFile ini(aFileName);
        for (const MaskKey& k : kKeys)
            if (std::optional<catalog::PropertyValue> value = ReadKey(ini, k))
                kTable.Find(k.property)->set(*this, *value);
        fOnChange = std::move(handler);
    }
    // The empty name reports the whole mask as changed, and it is sent whether or not a file was
    // found.
    Changed("");
}

void TMaska::SaveToFile(const std::filesystem::path& aFileName) const {
    platform::IniFile ini(aFileName);
    for (const MaskKey& k : kKeys) {
        // Every key is written with the same section and key names that LoadFromFile reads, so a
        // load finds every key present.
        const catalog::Property<TMaska>& property = *kTable.Find(k.property);
        catalog::PropertyValue value = property.get(*this);
        // The writer follows the property's kind; the default branch covers Float, the only kind
        // left among the 26 properties.
        switch (property.kind) {
        case PropertyKind::Integer:
            ini.WriteInteger(k.section, k.key, std::get<std::int32_t>(value));
            break;
        case PropertyKind::Text:
            ini.WriteString(k.section, k.key, std::get<std::string>(value));
            break;
        case PropertyKind::Boolean:
            ini.WriteBool(k.section, k.key, std::get<bool>(value));
            break;
        default:
            ini.WriteFloat(k.section, k.key, std::get<double>(value));
            break;
        }
    }
    // UpdateFile runs once, after all 26 keys are set.
    ini.UpdateFile();
}

} // namespace editor
