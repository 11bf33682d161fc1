// KaObjectList: TKaObjectList, an owning list of items created through an item class,
// and TKaObjectListItem, the base of such items. The seat-map model keeps its agencies,
// seats and markings in these lists. An item knows its list: freeing an item directly
// takes it out of the list, so a list never holds a freed item. The item class is a
// value (a factory and the type it makes), so Assign can hand the source's class to the
// target as the platform's class references did.
#pragma once

#include <functional>
#include <typeinfo>
#include <vector>

class TKaObjectList;

class TKaObjectListItem {
public:
    explicit TKaObjectListItem(TKaObjectList* AList) : list_(AList) {}
    virtual ~TKaObjectListItem();
    TKaObjectListItem(const TKaObjectListItem&) = delete;
    TKaObjectListItem& operator=(const TKaObjectListItem&) = delete;

    TKaObjectList* List() const { return list_; }
    // Copies this item's own fields from another item; nothing in the base class.
    virtual void Assign(const TKaObjectListItem& Source) {}

private:
    friend class TKaObjectList;
    TKaObjectList* list_;
};

// The class reference of an item type: creates an item of that type for a list.
struct TKaObjectListItemClass {
    TKaObjectListItem* (*Create)(TKaObjectList* AList) = nullptr;
    const std::type_info* Type = nullptr;
    bool operator==(const TKaObjectListItemClass& o) const { return Type == o.Type || (Type && o.Type && *Type == *o.Type); }
};

template <class T>
TKaObjectListItemClass KaItemClass() {
    return {[](TKaObjectList* l) -> TKaObjectListItem* { return new T(l); }, &typeid(T)};
}

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

class TKaObjectList {
public:
    explicit TKaObjectList(TKaObjectListItemClass AItemClass = KaItemClass<TKaObjectListItem>())
        : itemClass_(AItemClass) {}
    virtual ~TKaObjectList();
    TKaObjectList(const TKaObjectList&) = delete;
    TKaObjectList& operator=(const TKaObjectList&) = delete;

    // A new item of the item class, appended and returned.
    TKaObjectListItem* Add();
    template <class T> T* AddAs() { return static_cast<T*>(Add()); }
    // 0-based; outside 0..Count-1 raises "List index out of bounds (i)".
    TKaObjectListItem* GetItem(int Index) const;
    template <class T> T* Item(int Index) const { return static_cast<T*>(GetItem(Index)); }
    int Count() const { return int(items_.size()); }
    void Delete(int Index);
    void Clear();
    // Takes the source's item class, clears this list and copies every item in order.
    virtual void Assign(const TKaObjectList& Source);
    // Sorts with a comparison answering negative, zero or positive (not stable).
    void Sort(const std::function<int(TKaObjectListItem*, TKaObjectListItem*)>& Compare);
    // For lnDeleted, takes every entry of the item out of the list.
    void Notify(TKaObjectListItem* Item, TListNotification Action);
    const TKaObjectListItemClass& ItemClass() const { return itemClass_; }

private:
    std::vector<TKaObjectListItem*> items_;
    TKaObjectListItemClass itemClass_;
};
