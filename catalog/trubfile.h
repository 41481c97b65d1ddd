// The pipe catalog file: a 50-byte header, then the pipe types with their rows in counted texts
// and little-endian numbers. An older layout of fixed-size records is still read.
#pragma once

#include <string>
#include <string_view>

namespace catalog {

class TTrubLib;

// The whole file image of the catalog in the current layout.
std::string TrubFileImage(const TTrubLib& aTrubLib);

// Replaces the catalog's types by those of a file image of either layout. A current-layout image
// that ends before its counts are met raises CatalogError naming aFileName (UTF-8), keeping the
// types read so far; an older-layout row whose number no type bears raises GetTrubClass's error.
void ReadTrubFile(TTrubLib& aTrubLib, std::string_view aImage, const std::string& aFileName);

} // namespace catalog
