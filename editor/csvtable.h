// The table of an import: lines of fields separated by ";", read whole from a text file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// One line of a table: its fields in 1251 text, trimmed, at least one.
using TImportRow = std::vector<std::string>;
// The lines of a table in file order.
using TImportTable = std::vector<TImportRow>;

// Splits a table's bytes into rows. Lines end at LF or CR LF, any other CR is dropped, byte 26
// ends the text; every ";" separates two fields (no quoting), each trimmed of bytes up to 32.
// The bytes are UTF-16 behind its byte order mark, UTF-8 when they are valid UTF-8, else 1251.
TImportTable ParseImportTable(std::string_view bytes);

// Reads and splits a table file; raises platform::FileError naming the file when it cannot be read.
TImportTable ReadImportTable(const std::filesystem::path& aFileName);

// The field at aColumn, or an empty text when the row has no field there.
const std::string& Field(const TImportRow& aRow, int aColumn);

} // namespace editor
