// The supply-side radiator valves of one valve maker and riser system, as 1251 texts. Device
// types store positions in these lists, so their order and repeated texts are catalog data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

class TPodRuList {
public:
    // Riser system: 0 one-pipe, any other value two-pipe.
    std::uint8_t tipSystem() const { return ftipSystem; }
    void SettipSystem(std::uint8_t value);
    // Device kind; the lists do not depend on it.
    std::uint16_t tipPrib() const { return ftipPrib; }
    void SettipPrib(std::uint16_t value);
    // Valve maker: its position in the editor's maker list (0 none).
    std::uint8_t Postavka() const { return fPostavka; }
    void SetPostavka(std::uint8_t value);

    int Count() const { return static_cast<int>(fItems.size()); }
    // The text at a position counted from 0; throws std::out_of_range beyond the list.
    const std::string& Strings(int index) const { return fItems.at(static_cast<std::size_t>(index)); }
    // All texts in list order, for filling a drop-down at once.
    const std::vector<std::string>& Items() const { return fItems; }

private:
    // Every assignment refills, also with an unchanged value, so the list never doubles.
    void Refill();
    // Appends the texts the current keys select.
    void FillValveList();

    std::vector<std::string> fItems;
    std::uint16_t ftipPrib = 0;
    std::uint8_t ftipSystem = 0;
    std::uint8_t fPostavka = 0;
};

} // namespace editor
