// TKaObjectList: ownership, removal of items freed directly, Assign with the source's
// item class, and index errors.
#include <gtest/gtest.h>

#include "base/KaObjectList.h"
#include "platform/core/Exception.h"

namespace {

class TNamed : public TKaObjectListItem {
public:
    using TKaObjectListItem::TKaObjectListItem;
    // The counter is shared by all items in the process, so a test that reads it has to reset it
    // first.
    ~TNamed() override { ++destroyed; }
    void Assign(const TKaObjectListItem& Source) override {
        // The added apostrophe shows that an item was filled through Assign and not merely shared.
        // A source of another class leaves Name as it was.
        if (auto* s = dynamic_cast<const TNamed*>(&Source)) Name = s->Name + "'";
    }
    std::string Name;
    static inline int destroyed = 0;
};

std::string Names(const TKaObjectList& l) {
    std::string out;
    for (int i = 0; i < l.Count(); ++i) out += l.Item<TNamed>(i)->Name;
    return out;
}

TKaObjectList& Fill(TKaObjectList& l, const char* names) {
    for (const char* p = names; *p; ++p) l.AddAs<TNamed>()->Name = std::string(1, *p);
    return l;
}

}  // namespace

TEST(KaObjectList, DeleteFreesTheItemAndKeepsTheOrder) {
    TNamed::destroyed = 0;
    {
        TKaObjectList l(KaItemClass<TNamed>());
        Fill(l, "abc");
        l.Delete(1);
        EXPECT_EQ(l.Count(), 2);
        EXPECT_EQ(Names(l), "ac");
        EXPECT_EQ(TNamed::destroyed, 1);
        EXPECT_EQ(l.GetItem(0)->List(), &l);
    }
    // One item went with Delete and two with the list, which makes 3. A higher count would mean
    // that an item was destroyed twice.
    EXPECT_EQ(TNamed::destroyed, 3);  // the list frees what it still holds
}

TEST(KaObjectList, AnItemFreedDirectlyLeavesItsList) {
    TKaObjectList l(KaItemClass<TNamed>());
    Fill(l, "abc");
    // The item has to take itself out of its list while it is destroyed. If its pointer stayed
    // behind, Names would read freed memory and Clear would free it again.
    delete l.GetItem(0);
    EXPECT_EQ(Names(l), "bc");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(KaObjectList, AssignTakesTheSourceItemClassAndCopiesInOrder) {
    TKaObjectList source(KaItemClass<TNamed>());
    Fill(source, "xy");
    TKaObjectList target;  // plain items
    // This item must be gone after Assign, otherwise the count below would be 3.
    target.Add();
    target.Assign(source);
    EXPECT_TRUE(target.ItemClass() == source.ItemClass());
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(Names(target), "x'y'");
}

TEST(KaObjectList, SortAndIndexErrors) {
    TKaObjectList l(KaItemClass<TNamed>());
    Fill(l, "cab");
    l.Sort([](TKaObjectListItem* a, TKaObjectListItem* b) {
        // The static casts hold because Fill put only TNamed items into this list.
        return static_cast<TNamed*>(a)->Name.compare(static_cast<TNamed*>(b)->Name);
    });
    EXPECT_EQ(Names(l), "abc");
    // The two indexes lie just outside the valid range 0 to 2, one on each side.
    for (int bad : {-1, 3}) {
        try {
            l.GetItem(bad);
            FAIL();
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(l.Delete(3), platform::Exception);
    // The failed Delete must leave the list whole.
    EXPECT_EQ(l.Count(), 3);
}
