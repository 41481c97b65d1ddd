// The exports and IPriborLib as a host sees them: loaded by file name, called by name and by slot.
#include "tests/host/hostfixture.h"

#include "catalog/trublib.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"

#include <QMessageBox>
#include <QString>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hosttest;
using editor::IPriborLib;

namespace {

// Альфа holds two types (one and three sizes) and Бета one type of two sizes, so the groups come
// out as "Альфа:2" and "Бета:1".
const std::vector<TypeSpec> kThreeTypes = {{"Альфа", "Тип 1"}, {"Альфа", "Тип 2", 3}, {"Бета", "Тип 3", 2}};

// The supplier groups as "name:count" in their order, in UTF-8.
std::vector<std::string> Groups(IPriborLib& aLib) {
    // Group names are catalog text in 1251, so each is turned into UTF-8 to compare with this
    // file's literals; the count is the group's number of types.
    std::vector<std::string> groups;
    for (const auto& group : *aLib.PriborPostavList())
        groups.push_back(platform::Cp1251ToUtf8(group->Name) + ":" + std::to_string(group->Items.size()));
    return groups;
}

// The message texts of the boxes that aCall shows, each box closed by the test.
std::vector<QString> MessagesOf(const std::function<void()>& aCall) {
    std::vector<QString> texts;
    // With one answer only the first modal window is answered: its text is kept if it is a message
    // box, and it is closed either way.
    AnswerModals({[&](QWidget& window) {
                     if (auto* box = qobject_cast<QMessageBox*>(&window)) texts.push_back(box->text());
                     window.close();
                 }},
                 aCall);
    return texts;
}

using ExportsTest = HostTest;

// The pipe catalog name is one fixed text whatever is configured or loaded; the later checks
// compare pointers, so every call hands out the same buffer.
TEST_F(ExportsTest, PipeCatalogNameIsAlwaysTheConstantText) {
    const char* text = Catalib().GetTrubLibName();
    EXPECT_EQ(std::string(text), Cp1251("Не доступна в этой версии."));
    SetTrubLib(WriteTrubLib("Trub.lib", {"Сталь", "Медь"}));
    IPriborLib* lib = Catalib().GetPriborLibExp();
    // The pipe catalog really loads both types, yet the name below is still the same text.
    EXPECT_EQ(lib->LoadTrubLibEdit()->Items().size(), 2u);
    EXPECT_EQ(lib->GetTrubLibName(), text);
    EXPECT_EQ(Catalib().GetTrubLibName(), text);
    lib->Release();
}

// The pipe editor, as export and as method, shows exactly its one message and leaves the loaded
// device catalog and its file name as they were.
TEST_F(ExportsTest, PipeCatalogEditorOnlyShowsItsMessage) {
    const fs::path file = WritePriborLib("Pribor.libx", kThreeTypes);
    SetPriborLibName(file);
    IPriborLib* lib = Catalib().GetPriborLibExp();
    lib->LoadPriborLib();
    const std::vector<std::string> groups = Groups(*lib);
    const std::vector<QString> expected = {QString("Редактор базы труб не доступен в этой версии.")};
    EXPECT_EQ(MessagesOf([] { Catalib().ExecuteTrubLibEdit(); }), expected);
    EXPECT_EQ(MessagesOf([lib] { lib->ExecuteTrubLibEdit(); }), expected);
    EXPECT_EQ(Groups(*lib), groups);
    EXPECT_EQ(std::string(lib->GetPriborLibName()), file.string());
    lib->Release();
}

// Called before any interface exists, the export reads the registry's path; the interface got
// afterwards sees that same catalog.
TEST_F(ExportsTest, LoadPriborLibAsTheFirstCallReadsTheConfiguredFile) {
    const fs::path file = WritePriborLib("Pribor.libx", kThreeTypes);
    SetPriborLibName(file);
    Catalib().LoadPriborLib();
    EXPECT_EQ(std::string(Catalib().GetPriborLibName()), file.string());
    IPriborLib* lib = Catalib().GetPriborLibExp();
    EXPECT_EQ(Groups(*lib), (std::vector<std::string>{"Альфа:2", "Бета:1"}));
    lib->Release();
}

// The supplier list exists and is empty before any load; loading fills the same list object, so a
// host may keep the pointer it got first.
TEST_F(ExportsTest, LookupsAndSupplierGroupsFollowTheLoads) {
    SetPriborLibName(WritePriborLib("Pribor.libx", kThreeTypes));
    IPriborLib* lib = Catalib().GetPriborLibExp();
    const auto* groups = lib->PriborPostavList();
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->empty());
    EXPECT_EQ(lib->GetPriborClassByName(Cp1251("Тип 2").c_str(), 0), nullptr);

    lib->LoadPriborLib();
    EXPECT_EQ(lib->PriborPostavList(), groups);
    EXPECT_EQ(groups->size(), 2u);
    const catalog::TPriborClass* type = lib->GetPriborClassByName(Cp1251("Тип 2").c_str(), 0);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Items().size(), 3u);
    // The lookup by tip and name matches only with the type's own tip; one more finds nothing.
    EXPECT_EQ(lib->GetPriborClassByTipName(Cp1251("Тип 2").c_str(), type->Tip(), 0), type);
    EXPECT_EQ(lib->GetPriborClassByTipName(Cp1251("Тип 2").c_str(), type->Tip() + 1, 0), nullptr);
    EXPECT_EQ(lib->GetPriborClassByName(Cp1251("Тип 9").c_str(), 0), nullptr);
    // A null name counts as the empty text: both lookups give the same answer.
    EXPECT_EQ(lib->GetPriborClassByName(nullptr, 0), lib->GetPriborClassByName("", 0)); // null is empty text
    lib->Release();
}

// Each call reads the file again into one catalog object: rewriting it from one type to three
// changes the count while the pointer stays.
TEST_F(ExportsTest, LoadPriborLibEditReadsTheFileEachTimeIntoTheSameCatalog) {
    const fs::path file = WritePriborLib("Pribor.libx", {{"Альфа", "Тип 1"}});
    SetPriborLibName(file);
    catalog::TPriborLib* first = Catalib().LoadPriborLibEdit();
    EXPECT_EQ(first->Items().size(), 1u);
    WritePriborLib("Pribor.libx", kThreeTypes);
    catalog::TPriborLib* second = Catalib().LoadPriborLibEdit();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->Items().size(), 3u);
}

TEST_F(ExportsTest, AFailedLoadReachesTheHostUnchanged) {
    // Both files lie in a folder that does not exist, so each of the eight calls below must throw.
    const fs::path missingPribor = sandbox.Temp() / "none" / "Pribor.libx";
    const fs::path missingTrub = sandbox.Temp() / "none" / "Trub.lib";
    SetPriborLibName(missingPribor);
    SetTrubLib(missingTrub);
    // The expected texts name the missing file, as the std::exception carries them to the host.
    const std::string noPribor = "Отсутствует файл: " + missingPribor.string();
    const std::string noTrub = "Не удалось найти базу труб - " + missingTrub.string();
    IPriborLib* lib = Catalib().GetPriborLibExp();
    const struct {
        const char* call;
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {"export LoadPriborLib", [] { Catalib().LoadPriborLib(); }, noPribor},
        {"export LoadPriborLibEdit", [] { Catalib().LoadPriborLibEdit(); }, noPribor},
        {"export LoadTrubLibEdit", [] { Catalib().LoadTrubLibEdit(); }, noTrub},
        {"export ExecutePriborLibEdit", [] { Catalib().ExecutePriborLibEdit(); }, noPribor},
        {"method LoadPriborLib", [lib] { lib->LoadPriborLib(); }, noPribor},
        {"method LoadPriborLibEdit", [lib] { lib->LoadPriborLibEdit(); }, noPribor},
        {"method LoadTrubLibEdit", [lib] { lib->LoadTrubLibEdit(); }, noTrub},
        {"method ExecutePriborLibEdit", [lib] { lib->ExecutePriborLibEdit(); }, noPribor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Kept if nothing is thrown, so a call that returns normally fails the comparison with a
        // readable value.
        std::string message = "<nothing raised>";
        // An editor whose catalog cannot be read is never shown.
        EXPECT_EQ(AnswerModals({[](QWidget& window) { window.close(); }},
                               [&] {
                                   try {
                                       c.run();
                                   } catch (const std::exception& error) {
                                       message = error.what();
                                   }
                               }),
                  0);
        EXPECT_EQ(message, c.message);
    }
    lib->Release();
}

// Counting traced: the object comes with one reference, each successful query adds one (3), AddRef
// gives 4, and four releases bring it to 0.
TEST_F(ExportsTest, QueryInterfaceAnswersBothIdentifiersAndCountsReferences) {
    IPriborLib* lib = Catalib().GetPriborLibExp();
    void* object = nullptr;
    EXPECT_EQ(lib->QueryInterface(IPriborLib::IID, &object), editor::S_OK);
    EXPECT_EQ(object, lib);
    EXPECT_EQ(lib->QueryInterface(editor::IInterface::IID, &object), editor::S_OK);
    EXPECT_EQ(object, lib);
    editor::TGUID other = IPriborLib::IID;
    // Flipping one bit of the last byte gives an identifier the object does not answer; the
    // refusal also clears the output pointer.
    other.D4[7] ^= 1;
    EXPECT_EQ(lib->QueryInterface(other, &object), editor::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Nowhere to put the result: refused, no reference taken.
    EXPECT_EQ(lib->QueryInterface(IPriborLib::IID, nullptr), editor::E_POINTER);
    EXPECT_EQ(lib->QueryInterface(other, nullptr), editor::E_POINTER);
    EXPECT_EQ(lib->AddRef(), 4);
    EXPECT_EQ(lib->Release(), 3);
    EXPECT_EQ(lib->Release(), 2);
    EXPECT_EQ(lib->Release(), 1);
    EXPECT_EQ(lib->Release(), 0);
}

// A living settings object keeps the path it read when made; only after the last release frees it
// does the next object read the registry again, starting on an empty catalog.
TEST_F(ExportsTest, TheLastReleaseFreesTheObjectsAndTheNextReadsTheRegistryAgain) {
    const fs::path first = WritePriborLib("first.libx", {{"Альфа", "Тип 1"}});
    const fs::path second = WritePriborLib("second.libx", kThreeTypes);
    SetPriborLibName(first);
    IPriborLib* lib = Catalib().GetPriborLibExp();
    catalog::TPriborLib* catalog = lib->LoadPriborLibEdit();
    SetPriborLibName(second); // a living settings object does not look again

    lib->AddRef();
    // A balanced AddRef and Release leave one reference, so the object, its first path and its
    // catalog are still the ones the exports see.
    EXPECT_EQ(lib->Release(), 1);
    EXPECT_EQ(std::string(Catalib().GetPriborLibName()), first.string());
    EXPECT_EQ(Catalib().LoadPriborLibEdit(), catalog);
    EXPECT_EQ(lib->Release(), 0);

    // A fresh object: no groups yet, and the name is the second path now in the registry.
    IPriborLib* next = Catalib().GetPriborLibExp();
    EXPECT_TRUE(next->PriborPostavList()->empty());
    EXPECT_EQ(std::string(next->GetPriborLibName()), second.string());
    EXPECT_EQ(next->LoadPriborLibEdit()->Items().size(), 3u);
    next->Release();
    // An unchanged path is not written back.
    EXPECT_EQ(PriborLibNameValue(), platform::AnsiToUtf16(second.string()));
}

// The table of methods as a host in C declares it: every slot takes the object first.
struct CPriborLib;
// Each slot takes the object as an explicit first argument and stands where the interface's
// virtual methods stand, in their order; any shift in either layout sends a call to the wrong
// method.
struct CPriborLibVtbl {
    std::int32_t (*QueryInterface)(CPriborLib*, const editor::TGUID*, void**);
    std::int32_t (*AddRef)(CPriborLib*);
    std::int32_t (*Release)(CPriborLib*);
    void (*LoadPriborLib)(CPriborLib*);
    bool (*ExecutePriborLibEdit)(CPriborLib*);
    void* (*LoadPriborLibEdit)(CPriborLib*);
    void* (*LoadTrubLibEdit)(CPriborLib*);
    bool (*ExecuteTrubLibEdit)(CPriborLib*);
    const char* (*GetPriborLibName)(CPriborLib*);
    const char* (*GetTrubLibName)(CPriborLib*);
    void* (*GetPriborClassByTipName)(CPriborLib*, const char*, std::int32_t, double);
    void* (*GetPriborClassByName)(CPriborLib*, const char*, double);
    const void* (*PriborPostavList)(CPriborLib*);
};
// A host in C sees only this: an object whose first member points at the table.
struct CPriborLib {
    const CPriborLibVtbl* lpVtbl;
};

// Every slot is checked against the C++ method or the export. Counting traced: one reference from
// the export, the query makes 2, AddRef 3, two releases back to 1, and the last release at the end
// makes 0.
TEST_F(ExportsTest, AHostInCCallsTheMethodsSlotBySlot) {
    const fs::path file = WritePriborLib("Pribor.libx", kThreeTypes);
    SetPriborLibName(file);
    SetTrubLib(WriteTrubLib("Trub.lib", {"Сталь"}));
    IPriborLib* object = Catalib().GetPriborLibExp();
    auto* c = reinterpret_cast<CPriborLib*>(object);
    const CPriborLibVtbl& table = *c->lpVtbl;

    void* queried = nullptr;
    EXPECT_EQ(table.QueryInterface(c, &IPriborLib::IID, &queried), editor::S_OK);
    EXPECT_EQ(queried, c);
    EXPECT_EQ(table.AddRef(c), 3);
    EXPECT_EQ(table.Release(c), 2);
    EXPECT_EQ(table.Release(c), 1);

    // The list pointer is taken before the load; loading through the slot fills that same list
    // with both groups.
    EXPECT_EQ(table.PriborPostavList(c), object->PriborPostavList());
    table.LoadPriborLib(c);
    EXPECT_EQ(object->PriborPostavList()->size(), 2u);
    EXPECT_EQ(table.LoadPriborLibEdit(c), Catalib().LoadPriborLibEdit());
    EXPECT_EQ(table.LoadTrubLibEdit(c), Catalib().LoadTrubLibEdit());
    EXPECT_EQ(std::string(table.GetPriborLibName(c)), file.string());
    EXPECT_EQ(table.GetTrubLibName(c), Catalib().GetTrubLibName());
    const std::string name = Cp1251("Тип 3");
    const auto* type =
        static_cast<const catalog::TPriborClass*>(table.GetPriborClassByName(c, name.c_str(), 0));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->NameP(), name);
    EXPECT_EQ(table.GetPriborClassByTipName(c, name.c_str(), type->Tip(), 0), type);

    bool result = true;
    // The pipe editor shows its one message and returns false; the device editor returns true once
    // its window is closed.
    EXPECT_EQ(MessagesOf([&] { result = table.ExecuteTrubLibEdit(c); }).size(), 1u);
    EXPECT_FALSE(result);
    EXPECT_EQ(AnswerModals({[](QWidget& window) { CloseWhenIdle(window); }},
                           [&] { result = table.ExecutePriborLibEdit(c); }),
              1);
    EXPECT_TRUE(result);
    EXPECT_EQ(table.Release(c), 0);
}

} // namespace
