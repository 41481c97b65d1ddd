// Device catalog files of a generated catalog of 5,000 types with 20 sizes each. Open of the
// compressed XML is measured against inflating and parsing alone, Save against building,
// serialising and deflating a document of the same attributes alone; the old binary layout is
// measured on its own, and the file write of a save with and without flushing it to the disk.
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using catalog::TPriborLib;
using Storage = catalog::TStorage<TPriborLib>;

namespace {

constexpr int kTypes = 5000;
constexpr int kRows = 20;

std::unique_ptr<TPriborLib> GeneratedCatalog() {
    auto lib = TPriborLib::NewInstance();
    const std::string supplier = platform::Utf8ToCp1251("Поставщик ");
    const std::string panel = platform::Utf8ToCp1251("Панель ");
    for (int t = 0; t < kTypes; ++t) {
        auto& pribor = *lib->Add();
        pribor.SetNameP(panel + std::to_string(t));
        pribor.SetPostavka(supplier + std::to_string(t / 50));
        pribor.SetTip(t + 2);
        pribor.SetSekcPribor(t % 10 == 0);
        pribor.SetA(1000 + t * 0.25);
        for (int r = 0; r < kRows; ++r) {
            auto& row = *pribor.Add(false);
            row.SetName(std::to_string(t) + "-" + std::to_string(r));
            row.SetTip(pribor.Tip());
            row.SetKwt(0.25 + r * 0.137);
            row.SetGlub(100);
            row.SetMas(10.25 + r);
            row.SetLitr(1.5 + r * 0.1);
            row.SetDlina(400 + r * 100);
            row.SetVisota(500);
        }
    }
    return lib;
}

// The catalog and its files, made once.
struct Files {
    fs::path folder = fs::temp_directory_path() / "catalib_bench_storage";
    fs::path libx = folder / "Pribor.libx";
    fs::path lib = folder / "Pribor.lib";
    std::unique_ptr<TPriborLib> catalog = GeneratedCatalog();

    Files() {
        platform::SetDecimalSeparator(',');
        fs::create_directories(folder);
        catalog->Save(libx);
        catalog->SaveOld(lib);
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Files& Shared() {
    static Files files;
    return files;
}

// The elements of the catalog's document with their attributes as texts, in document order.
struct Element {
    const char* name;
    int depth;
    std::vector<std::pair<std::string, std::string>> attributes;
};

std::vector<Element> ElementsOf(const fs::path& aLibx) {
    std::string xml;
    Storage::DecompressStream(platform::ReadWholeFile(aLibx), xml);
    pugi::xml_document document;
    document.load_buffer(xml.data(), xml.size());
    std::vector<Element> elements;
    const auto add = [&elements](const pugi::xml_node& node, int depth) {
        elements.push_back({depth == 0 ? "RAVINDO" : depth == 1 ? "PriborLib" : "Item", depth, {}});
        for (const auto& attribute : node.attributes())
            elements.back().attributes.emplace_back(attribute.name(), attribute.value());
    };
    const pugi::xml_node root = document.document_element(), priborLib = root.child("PriborLib");
    add(root, 0);
    add(priborLib, 1);
    for (const auto& type : priborLib.children()) {
        add(type, 2);
        for (const auto& row : type.children())
            add(row, 3);
    }
    return elements;
}

class StringWriter : public pugi::xml_writer {
public:
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// (a) Inflating the file's bytes and parsing the document, nothing more.
void BM_InflateAndParseOnly(benchmark::State& state) {
    const std::string bytes = platform::ReadWholeFile(Shared().libx);
    for (auto _ : state) {
        std::string xml;
        Storage::DecompressStream(bytes, xml);
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(xml.data(), xml.size()));
    }
}
BENCHMARK(BM_InflateAndParseOnly)->Unit(benchmark::kMillisecond);

// (b) Open of the compressed XML, Update included.
void BM_Open(benchmark::State& state) {
    const auto lib = TPriborLib::NewInstance();
    for (auto _ : state)
        lib->Open(Shared().libx);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// (c) Building a document of the same attribute texts, serialising and deflating it, nothing more.
void BM_BuildSerialiseDeflateOnly(benchmark::State& state) {
    const std::vector<Element> elements = ElementsOf(Shared().libx);
    for (auto _ : state) {
        pugi::xml_document document;
        document.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
        pugi::xml_node parents[4] = {document};
        for (const Element& element : elements) {
            pugi::xml_node node = parents[element.depth].append_child(element.name);
            for (const auto& [name, value] : element.attributes)
                node.append_attribute(name.c_str()).set_value(value.c_str());
            if (element.depth < 3) parents[element.depth + 1] = node;
        }
        StringWriter writer;
        document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        std::string compressed;
        Storage::ComressStream(writer.text, compressed, catalog::TCompressionLevel::clFastest);
        benchmark::DoNotOptimize(compressed.data());
    }
}
BENCHMARK(BM_BuildSerialiseDeflateOnly)->Unit(benchmark::kMillisecond);

// (d) Save of the compressed XML, backup included.
void BM_Save(benchmark::State& state) {
    for (auto _ : state)
        Shared().catalog->Save(Shared().libx);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// (e) The file write of Save alone: temporary file flushed to the disk, backup, rename, folder
// flushed.
void BM_WriteFileSafely(benchmark::State& state) {
    const std::string bytes = platform::ReadWholeFile(Shared().libx);
    const fs::path target = Shared().folder / "write.libx";
    for (auto _ : state)
        platform::WriteFileSafely(target, bytes, platform::Backup::KeepBak);
}
BENCHMARK(BM_WriteFileSafely)->Unit(benchmark::kMillisecond)->UseRealTime();

// (f) The same steps without flushing to the disk: (e) less (f) is what durable saves cost.
void BM_WriteWithoutFlush(benchmark::State& state) {
    const std::string bytes = platform::ReadWholeFile(Shared().libx);
    const fs::path target = Shared().folder / "write.libx", tmp = Shared().folder / "write.tmp",
                   bak = Shared().folder / "write.libx.bak";
    for (auto _ : state) {
        std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::error_code ignored;
        fs::remove(bak, ignored);
        fs::rename(target, bak, ignored);
        fs::rename(tmp, target);
    }
}
BENCHMARK(BM_WriteWithoutFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenOld(benchmark::State& state) {
    const auto lib = TPriborLib::NewInstance();
    for (auto _ : state)
        lib->Open(Shared().lib);
}
BENCHMARK(BM_OpenOld)->Unit(benchmark::kMillisecond);

void BM_SaveOld(benchmark::State& state) {
    for (auto _ : state)
        Shared().catalog->SaveOld(Shared().lib);
}
BENCHMARK(BM_SaveOld)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // On a virtual machine a page fault costs more than the parsing it interrupts: freed memory
    // stays in the process, so that every benchmark meets the same warm heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
