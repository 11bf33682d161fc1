// TKaObjectList and its items: ownership through raw pointers so that an item can be
// freed on its own and leave the list by its destructor, as the platform's lists did.
#include "base/KaObjectList.h"

#include <algorithm>
#include <string>

#include "platform/core/Exception.h"

TKaObjectListItem::~TKaObjectListItem() {
    if (list_) list_->Notify(this, TListNotification::lnDeleted);
}

TKaObjectList::~TKaObjectList() { Clear(); }

TKaObjectListItem* TKaObjectList::Add() {
    TKaObjectListItem* item = itemClass_.Create(this);
    item->list_ = this;
    items_.push_back(item);
    return item;
}

TKaObjectListItem* TKaObjectList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw platform::Exception("List index out of bounds (" + std::to_string(Index) + ")", "EListError");
    return items_[size_t(Index)];
}

void TKaObjectList::Delete(int Index) {
    TKaObjectListItem* item = GetItem(Index);
    delete item;  // its destructor takes it out of items_
    Notify(item, TListNotification::lnDeleted);
}

void TKaObjectList::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}

void TKaObjectList::Assign(const TKaObjectList& Source) {
    if (&Source == this) return;
    itemClass_ = Source.itemClass_;
    Clear();
    for (TKaObjectListItem* src : Source.items_) Add()->Assign(*src);
}

void TKaObjectList::Sort(const std::function<int(TKaObjectListItem*, TKaObjectListItem*)>& Compare) {
    std::sort(items_.begin(), items_.end(),
              [&](TKaObjectListItem* a, TKaObjectListItem* b) { return Compare(a, b) < 0; });
}

void TKaObjectList::Notify(TKaObjectListItem* Item, TListNotification Action) {
    if (Action != TListNotification::lnDeleted) return;
    std::erase(items_, Item);
}
