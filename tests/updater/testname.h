// The name of a parameterised test case from its description: letters and digits, others as '_'.
#pragma once

#include <cctype>
#include <string>

namespace testenv {

struct CaseName {
    template <class Info> std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};

} // namespace testenv
