/*
 * Turns a text file into rows of trimmed, semicolon-separated fields in code page 1251.
 * ReadImportTable reads the whole file, and ParseImportTable splits it into lines without carriage
 * returns and each line into fields. Field reads a column without going out of range.
 */
#include "editor/csvtable.h"

#include "platform/cp1251.h"
#include "platform/files.h"

namespace editor {

namespace {

constexpr char EndOfText = 26;

// Each semicolon ends one field, so a line gives one more field than it has semicolons: "a; b;"
// gives "a", "b" and an empty third, and an empty line gives a single empty field.
TImportRow SplitLine(std::string_view line) {
    TImportRow row;
    for (;;) {
        const auto semicolon = line.find(';');
        row.push_back(platform::Trim1251(line.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) return row;
        line.remove_prefix(semicolon + 1);
    }
}

} // namespace

TImportTable ParseImportTable(std::string_view bytes) {
    // Control-Z ends the text as the file's end does.
    const std::string text = platform::TextFileBytesToCp1251(bytes, EndOfText);

    TImportTable table;
    std::string withoutCr;
    // A final newline adds no row, but each blank line before it gives a row holding one empty
    // field.
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Only lines that contain a CR are copied, and every CR is removed, not just a trailing
        // one. The view into withoutCr is used before the next assignment overwrites it.
        if (line.find('\r') != std::string_view::npos) {
            withoutCr.assign(line);
            std::erase(withoutCr, '\r');
            line = withoutCr;
        }
        table.push_back(SplitLine(line));
    }
    return table;
}

TImportTable ReadImportTable(const std::filesystem::path& aFileName) {
    return ParseImportTable(platform::ReadWholeFile(aFileName));
}

const std::string& Field(const TImportRow& aRow, int aColumn) {
    static const std::string empty;
    // A negative or past-the-end column gives a reference to a static empty string, which stays
    // valid for the whole program.
    return aColumn >= 0 && static_cast<std::size_t>(aColumn) < aRow.size() ? aRow[aColumn] : empty;
}

} // namespace editor
