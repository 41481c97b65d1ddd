// The device types checked in the catalog editor's tree: a change made in the type panel is copied
// into each of them.
#pragma once

#include "catalog/priborclass.h"

#include <cstddef>
#include <list>
#include <unordered_map>

class QObject;

namespace editor {

class TPriborPanel;

class TSelectList {
public:
    using const_iterator = std::list<catalog::TPriborClass*>::const_iterator;

    // An empty list for the panel whose controls it copies from.
    explicit TSelectList(const TPriborPanel& aPanel) : fPanel(aPanel) {}
    TSelectList(const TSelectList&) = delete;
    TSelectList& operator=(const TSelectList&) = delete;

    // Appends the type unless the list holds it already; does not own it.
    void Add(catalog::TPriborClass* aPriborClass);
    // Drops the type if the list holds it.
    void Remove(const catalog::TPriborClass* aPriborClass);
    bool Contains(const catalog::TPriborClass* aPriborClass) const { return fPositions.contains(aPriborClass); }
    void Clear();
    std::size_t Count() const { return fItems.size(); }
    bool IsEmpty() const { return fItems.empty(); }
    // The types in the order they were checked.
    const_iterator begin() const { return fItems.begin(); }
    const_iterator end() const { return fItems.end(); }

    // Copies the one value of the changed control Sender into every type of the list and dates
    // each edit today; the name and controls without a binding copy nothing. Always false.
    bool Editing(QObject* Sender) const;

private:
    const TPriborPanel& fPanel;
    // Order of checking, and each type's place in it, so that thousands of checks stay linear.
    std::list<catalog::TPriborClass*> fItems;
    std::unordered_map<const catalog::TPriborClass*, const_iterator> fPositions;
};

} // namespace editor
