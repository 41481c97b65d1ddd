// The one error type of the catalog layer: a catalog file that is missing or cannot be read as one,
// with a message for the user.
#pragma once

#include <stdexcept>

namespace catalog {

class CatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace catalog
