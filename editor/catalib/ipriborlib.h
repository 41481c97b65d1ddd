// What the library hands its host: the reference-counted interface IPriborLib, whose table of
// methods a host in C calls slot by slot (slots 0 to 2 the base interface, 3 to 12 the catalog
// methods below, in this order), and the types of the eight exported functions, which a host
// resolves by name. Objects and texts handed out stay the library's; texts are 8-bit (catalog
// texts in code page 1251, paths in the system's ANSI code page). The calls raise C++ exceptions
// (a catalog file that cannot be read) and return no error codes.
#pragma once

#include "catalog/priborlib.h"

#include <cstdint>

namespace catalog {
class TTrubLib;
}

namespace editor {

// An interface identifier, laid out as a Windows GUID.
struct TGUID {
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::uint8_t D4[8];
    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

// Results of QueryInterface.
constexpr std::int32_t S_OK = 0;
constexpr std::int32_t E_NOINTERFACE = static_cast<std::int32_t>(0x80004002u);
constexpr std::int32_t E_POINTER = static_cast<std::int32_t>(0x80004003u);

// The base reference-counted interface. It has no virtual destructor, so that its three methods
// are the first three slots of every table; the host never deletes, it releases.
class IInterface {
public:
    static constexpr TGUID IID{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // Stores a new reference in *Obj and returns S_OK for a known identifier; else stores null
    // and returns E_NOINTERFACE. A null Obj gives E_POINTER.
    virtual std::int32_t QueryInterface(const TGUID& IID, void** Obj) = 0;
    // Returns the new reference count.
    virtual std::int32_t AddRef() = 0;
    // Returns the new reference count; at zero the object is gone.
    virtual std::int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

class IPriborLib : public IInterface {
public:
    static constexpr TGUID IID{0x7B9BECAC, 0xEB2E, 0x45B8, {0x8E, 0x08, 0x64, 0x9E, 0x32, 0xEB, 0xA1, 0x4C}};

    // Reads the device catalog from its configured file.
    virtual void LoadPriborLib() = 0;
    // Opens the modal catalog editor (reading the catalog first when it holds no type); true.
    virtual bool ExecutePriborLibEdit() = 0;
    // Reads the device catalog from its configured file and returns it.
    virtual catalog::TPriborLib* LoadPriborLibEdit() = 0;
    // Reads the pipe catalog from its configured file and returns it.
    virtual catalog::TTrubLib* LoadTrubLibEdit() = 0;
    // Tells the user that there is no pipe catalog editor; false.
    virtual bool ExecuteTrubLibEdit() = 0;
    // The device catalog's path; never null, valid until the path changes or the object is gone.
    virtual const char* GetPriborLibName() = 0;
    // A constant text saying that the pipe catalog's name is not available.
    virtual const char* GetTrubLibName() = 0;
    // The device catalog's lookups as of its last rebuild; null when not found. A null name is
    // an empty one.
    virtual catalog::TPriborClass* GetPriborClassByTipName(const char* aNamePribora, std::int32_t aTip,
                                                           double aFPribSek) = 0;
    virtual catalog::TPriborClass* GetPriborClassByName(const char* aNamePribora, double aFPribSek) = 0;
    // The supplier groups as of the last rebuild; the same list object for the catalog's life.
    virtual const catalog::TPriborLib::TPostavList* PriborPostavList() = 0;

protected:
    ~IPriborLib() = default;
};

// The exported functions, by name (C linkage).
using TGetPriborLibExp = IPriborLib* (*)();
using TLoadPriborLib = void (*)();
using TGetTrubLibName = const char* (*)();
using TGetPriborLibName = const char* (*)();
using TExecuteTrubLibEdit = bool (*)();
using TLoadTrubLibEdit = catalog::TTrubLib* (*)();
using TLoadPriborLibEdit = catalog::TPriborLib* (*)();
using TExecutePriborLibEdit = bool (*)();

} // namespace editor
