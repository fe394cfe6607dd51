// The COM reference holder and QueryInterface from a list of interfaces, on
// an object that counts its references and answers two interfaces.
#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"

#include <gtest/gtest.h>

namespace {

// Follows the reference count of one object through every way a ComPtr can take, share, hand over
// or drop a pointer. Counted is that object: it lives on the stack, starts at one reference held
// by the test and is never freed, so the count can be read even after all holders are gone. The
// last test asks its QueryInterface directly, which passes a list of interfaces to
// AnswerQueryInterface.
const IID IID_IFirst = {0x3B0D5C11, 0x6A2E, 0x4F87, {0x9D, 0x40, 0x11, 0x52, 0x7E, 0xA0, 0x3C, 0x01}};
const IID IID_ISecond = {0x3B0D5C12, 0x6A2E, 0x4F87, {0x9D, 0x40, 0x11, 0x52, 0x7E, 0xA0, 0x3C, 0x01}};
const IID IID_INotAnswered = {0x3B0D5C13, 0x6A2E, 0x4F87, {0x9D, 0x40, 0x11, 0x52, 0x7E, 0xA0, 0x3C, 0x01}};

// The protected destructor keeps code from deleting an object through an interface pointer; its
// lifetime is a matter for Release.
struct IFirst : IUnknown {
protected:
    ~IFirst() = default;
};
struct ISecond : IUnknown {
protected:
    ~ISecond() = default;
};

// References counted, never freed: the test looks at the count.
class Counted final : public IFirst, public ISecond {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        // The casts are needed because both bases bring their own IUnknown and have different
        // addresses. The first entry also answers IID_IUnknown, as the table in the last test
        // shows.
        return AnswerQueryInterface(
            iid, object, {{IID_IFirst, static_cast<IFirst*>(this)}, {IID_ISecond, static_cast<ISecond*>(this)}});
    }
    // This one override serves both bases, so references taken through IFirst and ISecond go into
    // the same count.
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override { return --references; }
    ULONG references = 1;
};

// An out-parameter as CoCreateInstance gives it: one reference for the caller.
HRESULT Create(Counted* object, IFirst** out)
{
    return object->QueryInterface(IID_IFirst, reinterpret_cast<void**>(out));
}

TEST(ComPtr, CopiesAddReferencesMovesHandThemOverAndEachHolderReleasesOnce)
{
    Counted object;
    {
        ComPtr<IFirst> first;
        // QueryInterface already adds the caller's reference, and the holder takes it over without
        // another: 1 becomes 2.
        ASSERT_EQ(Create(&object, first.put()), S_OK);
        EXPECT_EQ(object.references, 2u);
        ComPtr<IFirst> copy = first;
        EXPECT_EQ(object.references, 3u);
        // A move passes the reference on and empties the source, so the count stays at 3.
        ComPtr<IFirst> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object.references, 3u);
        moved.reset();
        moved.reset();
        EXPECT_EQ(object.references, 2u) << "reset releases once";
        ComPtr<IFirst> own(static_cast<IFirst*>(&object));
        EXPECT_EQ(object.references, 3u) << "holding a pointer adds a reference of its own";
        // The new reference and the release of the old one cancel out at 3. At the end of the
        // block first and own give up theirs, which leaves 1.
        own = first;
        EXPECT_EQ(object.references, 3u) << "assignment releases what was held";
    }
    EXPECT_EQ(object.references, 1u) << "every holder released its reference";
}

TEST(ComPtr, PutReleasesWhatWasHeldAndAdoptAndDetachHandReferencesOver)
{
    Counted object;
    ComPtr<IFirst> held;
    Create(&object, held.put());
    // The count goes from 2 to 1 as put() empties the holder, and back to 2 with the new
    // reference.
    Create(&object, held.put());
    EXPECT_EQ(object.references, 2u) << "put() releases the reference held before";
    // From here raw carries the reference without a holder; it would leak if Adopt did not take it
    // over.
    IFirst* raw = held.detach();
    EXPECT_FALSE(held);
    EXPECT_EQ(object.references, 2u);
    ComPtr<IFirst> adopted = ComPtr<IFirst>::Adopt(raw);
    EXPECT_EQ(adopted.get(), raw);
    EXPECT_EQ(object.references, 2u) << "adopting adds nothing";
    adopted.reset();
    EXPECT_EQ(object.references, 1u);
}

TEST(ComPtr, AsQueriesTheHeldObjectIntoAnotherHolder)
{
    Counted object;
    ComPtr<IFirst> first(static_cast<IFirst*>(&object));
    ComPtr<ISecond> second;
    EXPECT_EQ(first.As(IID_ISecond, &second), S_OK);
    // The ISecond part lies at another address than the IFirst part, so this fails if the pointer
    // was merely reinterpreted.
    EXPECT_EQ(second.get(), static_cast<ISecond*>(&object));
    ComPtr<IUnknown> other;
    EXPECT_EQ(first.As(IID_INotAnswered, &other), E_NOINTERFACE);
    EXPECT_FALSE(other);
    // An empty holder has nothing to ask. The target still held a reference from the query above,
    // and that is released too, so resetting first brings the count back to 1.
    EXPECT_EQ(ComPtr<IFirst>().As(IID_ISecond, &second), E_POINTER);
    EXPECT_FALSE(second) << "the place is emptied first";
    first.reset();
    EXPECT_EQ(object.references, 1u);
}

TEST(ComPtr, HoldersAreEqualWhenTheyHoldTheSameObject)
{
    Counted object;
    Counted another;
    const ComPtr<IFirst> first(static_cast<IFirst*>(&object));
    const ComPtr<IFirst> same(static_cast<IFirst*>(&object));
    const ComPtr<IFirst> other(static_cast<IFirst*>(&another));
    const ComPtr<IFirst> empty;
    EXPECT_TRUE(first == same);
    EXPECT_TRUE(first != other);
    EXPECT_TRUE(first != nullptr);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(empty == ComPtr<IFirst>());
    EXPECT_EQ(object.references, 3u) << "comparing adds no reference";
}

TEST(AnswerQueryInterface, HandsOutTheInterfaceAskedForWithAReference)
{
    Counted object;
    struct Case {
        const IID& iid;
        IUnknown* expected;  // null: not answered
    };
    const Case cases[] = {{IID_IFirst, static_cast<IFirst*>(&object)},
                          {IID_ISecond, static_cast<ISecond*>(&object)},
                          {IID_IUnknown, static_cast<IFirst*>(&object)},
                          {IID_INotAnswered, nullptr}};
    for (const Case& c : cases) {
        // Starts out non-null, so a refused query has to clear it to pass. References handed out
        // here are never released, which is why each case compares with the count just before it.
        void* answer = &object;
        const ULONG before = object.references;
        EXPECT_EQ(object.QueryInterface(c.iid, &answer), c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(answer, static_cast<void*>(c.expected));
        EXPECT_EQ(object.references, before + (c.expected ? 1 : 0));
    }
    EXPECT_EQ(object.QueryInterface(IID_IFirst, nullptr), E_POINTER);
}

}  // namespace
