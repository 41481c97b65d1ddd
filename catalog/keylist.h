// A lookup list: text keys each with the object it stands for, in the order appended; unsorted,
// keys may repeat, owns nothing. Searches compare without regard to case and take the first match.
#pragma once

#include "platform/cp1251.h"

#include <string>
#include <string_view>
#include <vector>

namespace catalog {

template <class T> class TKeyList {
public:
    struct Entry {
        std::string Key;
        T* Object;
    };

    const std::vector<Entry>& Entries() const { return fEntries; }
    bool Empty() const { return fEntries.empty(); }
    void Clear() { fEntries.clear(); }
    void Add(std::string aKey, T* aObject) { fEntries.push_back({std::move(aKey), aObject}); }

    // The object of the first entry whose key equals aKey, or null.
    T* Find(std::string_view aKey) const {
        for (const Entry& entry : fEntries)
            if (platform::SameText1251(entry.Key, aKey)) return entry.Object;
        return nullptr;
    }

    // The object of the first entry whose key begins with aPrefix, or null; a shorter key does not.
    T* FindPrefix(std::string_view aPrefix) const {
        for (const Entry& entry : fEntries)
            if (entry.Key.size() >= aPrefix.size() &&
                platform::SameText1251(std::string_view(entry.Key).substr(0, aPrefix.size()), aPrefix))
                return entry.Object;
        return nullptr;
    }

    // Drops the entries whose object the predicate names.
    template <class Pred> void RemoveIf(Pred aGone) {
        std::erase_if(fEntries, [&aGone](const Entry& entry) { return aGone(entry.Object); });
    }

private:
    std::vector<Entry> fEntries;
};

} // namespace catalog
