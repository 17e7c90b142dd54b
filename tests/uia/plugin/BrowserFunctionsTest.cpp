// The browser functions that need no host context: identifiers, memory, objects and variants.
#include "uia/src/plugin/BrowserFunctions.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Counts the calls of bfDeallocate. It outlives a single test, so a test that relies on it sets it
// to 0 first.
int s_bfDeallocated = 0;

// Has to use delete because bfAllocate creates the object with new.
void bfDeallocate(NPObject* object)
{
    ++s_bfDeallocated;
    delete object;
}

// Returns a zeroed object, so the class pointer and the count of 1 checked later must come from
// NPN_CreateObject.
NPObject* bfAllocate(NPP, NPClass*)
{
    return new NPObject{};
}

bool bfHasMethod(NPObject*, NPIdentifier name)
{
    // Comparing identifiers is enough, since equal texts always give the same identifier.
    return name == NPN_GetStringIdentifier("FlushCommands");
}

TEST(BrowserFunctionsTest, IdentifiersAreStableAndKnowTheirKind)
{
    const NPIdentifier a = NPN_GetStringIdentifier("location");
    EXPECT_EQ(NPN_GetStringIdentifier("location"), a);
    const NPIdentifier seven = NPN_GetIntIdentifier(7);
    EXPECT_EQ(NPN_GetIntIdentifier(7), seven);
    EXPECT_TRUE(NPN_IdentifierIsString(a));
    EXPECT_FALSE(NPN_IdentifierIsString(seven));
    EXPECT_EQ(NPN_IntFromIdentifier(seven), 7);

    const NPUTF8* names[] = {"location", "href"};
    NPIdentifier both[2] = {};
    NPN_GetStringIdentifiers(names, 2, both);
    EXPECT_EQ(both[0], a);
    EXPECT_EQ(both[1], NPN_GetStringIdentifier("href"));

    // Each text is a fresh copy; freeing it leaves the identifier as it was.
    NPUTF8* first = NPN_UTF8FromIdentifier(a);
    NPUTF8* second = NPN_UTF8FromIdentifier(a);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "location");
    NPN_MemFree(first);
    NPN_MemFree(second);
    NPUTF8* again = NPN_UTF8FromIdentifier(a);
    EXPECT_STREQ(again, "location");
    NPN_MemFree(again);
    // An integer identifier has no text, so there is nothing to free here.
    EXPECT_EQ(NPN_UTF8FromIdentifier(seven), nullptr);
}

TEST(BrowserFunctionsTest, ObjectsLiveByTheirCountAndVariantsReleaseWhatTheyHold)
{
    // Zeroed, so entries not set below stay null; the missing hasProperty entry makes
    // NPN_HasProperty answer false.
    NPClass aClass{};
    aClass.allocate = bfAllocate;
    aClass.deallocate = bfDeallocate;
    aClass.hasMethod = bfHasMethod;
    NPP_t instance{};
    s_bfDeallocated = 0;

    NPObject* object = NPN_CreateObject(&instance, &aClass);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_class, &aClass);
    EXPECT_EQ(object->referenceCount, 1u);
    // The count goes from 1 to 2 here and back to 1 with the release below, which must not
    // deallocate yet.
    EXPECT_EQ(NPN_RetainObject(object), object);
    EXPECT_TRUE(NPN_HasMethod(&instance, object, NPN_GetStringIdentifier("FlushCommands")));
    EXPECT_FALSE(NPN_HasMethod(nullptr, object, NPN_GetStringIdentifier("FlushCommands")));
    EXPECT_FALSE(NPN_HasProperty(&instance, object, NPN_GetStringIdentifier("x"))); // no entry
    NPN_ReleaseObject(object);
    EXPECT_EQ(s_bfDeallocated, 0);

    NPVariant holding{};
    holding.type = NPVariantType_Object;
    // The variant takes over the last reference without a retain, so releasing its value brings
    // the count to 0 and deallocates the object.
    holding.value.objectValue = object;
    NPN_ReleaseVariantValue(&holding);
    EXPECT_EQ(s_bfDeallocated, 1);
    EXPECT_EQ(holding.type, NPVariantType_Void);

    NPVariant text{};
    text.type = NPVariantType_String;
    // The text must come from NPN_MemAlloc because releasing the variant frees it. Six bytes hold
    // "hello" and its terminator, while the length of 5 leaves the terminator out.
    auto* characters = static_cast<NPUTF8*>(NPN_MemAlloc(6));
    std::memcpy(characters, "hello", 6);
    text.value.stringValue = {characters, 5};
    NPN_ReleaseVariantValue(&text);
    EXPECT_EQ(text.type, NPVariantType_Void);
    EXPECT_EQ(text.value.objectValue, nullptr);
}

TEST(BrowserFunctionsTest, StreamsTheHostDoesNotOfferAnswerWithErrors)
{
    NPP_t instance{};
    NPStream* stream = nullptr;
    // With a valid instance the answer is a generic error; a null instance is reported as such,
    // even when the other arguments are null too.
    EXPECT_EQ(NPN_NewStream(&instance, const_cast<char*>("text/plain"), "_self", &stream), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPN_NewStream(nullptr, nullptr, nullptr, &stream), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(NPN_Write(&instance, nullptr, 0, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPN_DestroyStream(nullptr, nullptr, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(NPN_RequestRead(nullptr, nullptr), NPERR_INVALID_PARAM);
    // A result of 0 means that no memory was freed, whatever amount was asked for.
    EXPECT_EQ(NPN_MemFlush(1000), 0u);
}

} // namespace
