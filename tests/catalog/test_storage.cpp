// Opening and saving device catalog files: the missing file, the choice of layout, backups.
#include "tests/catalog/storage_test.h"

#include "platform/ansipath.h"

#include <fstream>

namespace storagetest {
namespace {

using catalog::CatalogError;

void Write(const std::filesystem::path& aPath, const std::string& aBytes) {
    std::ofstream(aPath, std::ios::binary) << aBytes;
}

TEST_F(StorageTest, OpeningWhatIsNoFileRaisesTheSystemsMessage) {
    std::filesystem::create_directory(File("folder"));
    for (const std::string name : {"absent.libx", "folder"}) {
        const auto lib = SampleCatalog();
        try {
            lib->Open(File(name));
            ADD_FAILURE() << "no error";
        } catch (const CatalogError& error) {
            EXPECT_EQ(error.what(), "Отсутствует файл: " + File(name).string());
        }
        EXPECT_EQ(lib->Items().size(), 2u);
    }
}

TEST_F(StorageTest, LayoutIsChosenByTheFirst51Bytes) {
    const auto sample = SampleCatalog();
    sample->SaveOld(File("old.lib"));
    const std::string old = platform::ReadWholeFile(File("old.lib"));
    std::string oldFar = old; // "ta32" beyond byte 50
    oldFar[0] = char(200);
    oldFar.replace(18, 4, "xxxx").replace(60, 4, "ta32");
    std::string both = File2009({Type2009{}}, "\x0Cxx2009 ta32");

    const struct {
        const char* what;
        std::string bytes;
        std::size_t types; // 0: not read as a catalog
        const char* name;  // of the first type: which reader read it
    } cases[] = {
        {"2009 within the length",
         File2009({Type2009{}}, "\x04"
                                "2009"),
         1, "n"},
        {"2009 beyond the length",
         File2009({Type2009{}}, "\x02"
                                "2009"),
         0, ""},
        {"both texts: 2009 wins", both, 1, "n"},
        {"ta32 within bytes 1 to 50", old, 2, "Новый тип"},
        {"ta32 beyond byte 50", oldFar, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(File("catalog"), c.bytes);
        const auto lib = TPriborLib::NewInstance();
        if (c.types == 0) {
            EXPECT_THROW(lib->Open(File("catalog")), CatalogError) << "taken for compressed XML";
            continue;
        }
        ASSERT_TRUE(lib->Open(File("catalog")));
        ASSERT_EQ(lib->Items().size(), c.types);
        EXPECT_EQ(lib->Items()[0]->name(), Cp(c.name));
        EXPECT_FALSE(lib->PriborNameList().Empty()) << "Open runs Update";
    }
}

TEST_F(StorageTest, SavesKeepTheReplacedFileAsBak) {
    const auto lib = SampleCatalog();
    const struct {
        const char* what;
        bool old;
        const char* given;   // the name the save is asked for
        const char* written; // the file it writes
        bool existing;       // whether that file and a .bak exist before
    } cases[] = {
        {"new XML file", false, "a.libx", "a.libx", false},
        {"XML over a file and its .bak", false, "b.libx", "b.libx", true},
        {"new old-layout file", true, "c.lib", "c.lib", false},
        {"old layout over a file and its .bak", true, "d.lib", "d.lib", true},
        {"old layout forces .lib", true, "e.libx", "e.lib", true},
        {"old layout adds .lib", true, "f", "f.lib", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path written = File(c.written), bak = File(std::string(c.written) + ".bak");
        if (c.existing) {
            Write(written, "previous");
            Write(bak, "older");
        }
        if (std::string(c.given) != c.written) Write(File(c.given), "given");
        c.old ? lib->SaveOld(File(c.given)) : lib->Save(File(c.given));

        EXPECT_EQ(std::filesystem::exists(bak), c.existing);
        if (c.existing) {
            EXPECT_EQ(platform::ReadWholeFile(bak), "previous");
        }
        if (std::string(c.given) != c.written) {
            EXPECT_EQ(platform::ReadWholeFile(File(c.given)), "given");
        }
        const auto read = TPriborLib::NewInstance();
        ASSERT_TRUE(read->Open(written));
        EXPECT_EQ(read->Items().size(), 2u);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

// The previous file cannot be renamed to its backup: the save goes on, replaces the file in one
// step and says that no backup was made.
TEST_F(StorageTest, SavesGoOnWhenTheBackupCannotBeMade) {
    const auto lib = SampleCatalog();
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old layout" : "XML");
        const std::filesystem::path file = File(old ? "Pribor.lib" : "Pribor.libx");
        Write(file, "previous");
        std::filesystem::create_directories(file.string() + ".bak/sub");
        messages->clear();
        old ? lib->SaveOld(file) : lib->Save(file);

        const auto read = TPriborLib::NewInstance();
        ASSERT_TRUE(read->Open(file));
        EXPECT_EQ(read->Items().size(), 2u);
        ASSERT_EQ(messages->size(), 1u);
        const std::string expected = "Файл сохранён без резервной копии: " + file.string() + " (";
        EXPECT_EQ(messages->front().substr(0, expected.size()), expected) << messages->front();
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

TEST_F(StorageTest, AFailedSaveRaisesAndWritesNothing) {
    const auto lib = SampleCatalog();
    EXPECT_THROW(lib->Save(File("no such folder") / "Pribor.libx"), platform::FileError);
    EXPECT_THROW(lib->SaveOld(File("no such folder") / "Pribor.lib"), platform::FileError);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A file read aside replaces nothing until the catalog takes it, whole; what the file does not hold
// (the old layout keeps no comment) stays as a read in place leaves it.
TEST_F(StorageTest, AFileReadAsideReplacesTheTypesOnlyWhenTaken) {
    const auto lib = SampleCatalog();
    lib->SetAuthor("me");
    lib->SetFiltr(Cp("СЕКЦИЯ"));
    const TPriborClass* first = lib->Items()[0].get();
    auto file = TPriborLib::NewInstance();
    file->Add()->Add(false)->SetTip(2); // the old layout numbers a type by its first row
    file->SaveOld(File("other.lib"));
    Write(File("damaged.libx"), "\x78\x01 not a stream");

    EXPECT_THROW(lib->ReadAside(File("damaged.libx")), CatalogError);
    auto read = lib->ReadAside(File("other.lib"));
    EXPECT_EQ(lib->Items()[0].get(), first);
    EXPECT_EQ(read->Komentary(), lib->Komentary());
    EXPECT_EQ(read->Author(), "me");

    lib->TakeFrom(*read);
    EXPECT_TRUE(read->Items().empty());
    ASSERT_EQ(lib->Items().size(), 1u);
    EXPECT_EQ(lib->Items()[0]->Tip(), 2);
    EXPECT_EQ(lib->Komentary(), SampleCatalog()->Komentary());
    EXPECT_EQ(lib->Author(), "me");
    EXPECT_EQ(lib->Filtr(), Cp("СЕКЦИЯ"));
    EXPECT_EQ(lib->GetPriborClassByName(Cp("Новый тип"), 0), lib->Items()[0].get()) << "rebuilt";
    EXPECT_TRUE(lib->PriborPostavList().empty()) << "the filter passes no type of the file";
    // A taken type numbers new types from the catalog that now holds it, not from the emptied one.
    EXPECT_EQ(lib->Items()[0]->FNewNumberTip(), 3);
}

// A catalog file that the user may not write stays as it is, its ".bak" too: the save fails with a
// message naming it. On Windows this is the read-only attribute.
TEST_F(StorageTest, AWriteProtectedCatalogIsNotReplaced) {
    const auto lib = SampleCatalog();
    const std::filesystem::path file = File("a.libx"), bak = File("a.libx.bak");
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                          std::filesystem::perms::others_read;
    for (const std::filesystem::path& path : {file, bak})
        Write(path, path.filename().string());
    std::filesystem::permissions(file, readOnly);
    std::string error;
    try {
        lib->Save(file);
    } catch (const platform::FileError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Файл защищён от записи: " + platform::PathToUtf8(file));
    EXPECT_EQ(platform::ReadWholeFile(file), "a.libx");
    EXPECT_EQ(platform::ReadWholeFile(bak), "a.libx.bak");
    EXPECT_EQ(std::filesystem::status(file).permissions(), readOnly);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              2);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// The old layout's forced ".lib" finds a file whose name differs only in case, as Windows does:
// that file is written and backed up, and no second file appears beside it.
TEST_F(StorageTest, TheOldLayoutWritesTheFileSpelledInAnotherCase) {
    const auto lib = SampleCatalog();
    Write(File("Pribor.LIB"), "previous");
    lib->SaveOld(File("Pribor.LIB"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(platform::PathToUtf8(entry.path().filename()));
    ASSERT_EQ(names.size(), 2u) << names.front();
    const auto read = TPriborLib::NewInstance();
    ASSERT_TRUE(read->Open(File("Pribor.LIB")));
    EXPECT_EQ(read->Items().size(), 2u);
    EXPECT_EQ(platform::ReadWholeFile(File("Pribor.LIB.bak")), "previous");
    ASSERT_TRUE(read->Open(File("pribor.lib"))) << "a read finds the file as the write did";
}

#ifndef _WIN32
// A catalog reached through a symbolic link, as a team shares one: both layouts write the file it
// leads to, keep its ".bak" beside that file, and leave the link a link.
TEST_F(StorageTest, SavesWriteTheFileALinkLeadsTo) {
    const auto lib = SampleCatalog();
    std::filesystem::create_directory(File("shared"));
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old layout" : "XML");
        const std::string name = old ? "Pribor.lib" : "Pribor.libx";
        const std::filesystem::path shared = File("shared") / name;
        Write(shared, "previous");
        std::filesystem::create_symlink(std::filesystem::path("shared") / name, File(name));
        old ? lib->SaveOld(File(name)) : lib->Save(File(name));
        EXPECT_TRUE(std::filesystem::is_symlink(File(name)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(File(name + ".bak"))));
        EXPECT_EQ(platform::ReadWholeFile(shared.string() + ".bak"), "previous");
        const auto read = TPriborLib::NewInstance();
        ASSERT_TRUE(read->Open(shared));
        EXPECT_EQ(read->Items().size(), 2u);
    }
}
#endif

// Both layouts are written, backed up, read and named in messages in a Cyrillic folder, as users'
// documents folders are.
TEST_F(StorageTest, CyrillicFoldersHoldTheCatalogs) {
    const auto lib = SampleCatalog();
    const std::filesystem::path dir = folder.Path() / u8"Базы «Равиндо»";
    std::filesystem::create_directories(dir);
    for (const char8_t* name : {u8"Приборы.libx", u8"Приборы.lib"}) {
        const std::filesystem::path file = dir / name;
        SCOPED_TRACE(platform::PathToUtf8(file));
        const bool old = file.extension() == ".lib";
        for (int save = 0; save < 2; ++save) old ? lib->SaveOld(file) : lib->Save(file);
        EXPECT_TRUE(std::filesystem::exists(file.native() + std::filesystem::path(".bak").native()));
        const auto read = TPriborLib::NewInstance();
        ASSERT_TRUE(read->Open(file));
        EXPECT_EQ(read->Items().size(), 2u);
    }
    try {
        TPriborLib::NewInstance()->Open(dir / u8"Нет.libx");
        ADD_FAILURE() << "a missing file opened";
    } catch (const CatalogError& error) {
        EXPECT_EQ(std::string(error.what()), "Отсутствует файл: " + platform::PathToUtf8(dir / u8"Нет.libx"));
        EXPECT_NE(std::string(error.what()).find("Базы «Равиндо»"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace storagetest
