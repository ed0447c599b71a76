/*
 * Tests HandleTable, which gives numeric resource ids to shared Resource objects, and
 * ResourceTables, which keeps one table for the application and one per window and per webview. A
 * table draws ids from a Source function and draws again while the id drawn is taken. Lookups
 * check the stored object's kind, and closing an id calls the object's close hook. Objects that
 * report the same identity share one entry, with one hold per add. ResourceTables::close searches
 * the named webview's table, then its window's, then the application's.
 */
#include <gtest/gtest.h>

#include <deque>

#include "commands/resources/ResourceTables.h"

using namespace kesto;
using namespace kesto::commands::resources;

namespace {

// Two kinds of object, one of which counts its closings.
struct Picture final : Resource {
    // The counter lives outside the object, so closings can still be read after the table lets the
    // object go. A null pointer means no counting.
    int* closings { nullptr };
    void close() override
    {
        if (closings)
            ++*closings;
    }
};
struct Sound final : Resource { };

// Draws the handles it is given, in order.
HandleTable::Source scripted_source(std::deque<Rid> draws)
{
    // Each call takes the front id and removes it, so ids come out in the order listed.
    return [draws = std::move(draws)]() mutable {
        Rid const rid = draws.front();
        draws.pop_front();
        return rid;
    };
}

}

TEST(HandleTable, ATakenHandleIsDrawnAgainAndNothingIsOverwritten)
{
    // The first add takes 5. The second add draws 5 twice more, finds it taken both times, and
    // then gets 0, so 0 is a usable id and no entry is replaced.
    HandleTable table(scripted_source({ 5, 5, 5, 0, 7 }));
    auto first = std::make_shared<Picture>();
    auto second = std::make_shared<Picture>();
    auto third = std::make_shared<Picture>();
    EXPECT_EQ(table.add(first), 5u);
    EXPECT_EQ(table.add(second), 0u);
    EXPECT_EQ(table.add(third), 7u);
    EXPECT_EQ(table.get<Picture>(5).value(), first);
    EXPECT_EQ(table.get<Picture>(0).value(), second);
    EXPECT_EQ(table.get<Picture>(7).value(), third);
}

TEST(HandleTable, LookupDemandsTheKindButCloseDoesNot)
{
    HandleTable table(scripted_source({ 7 }));
    int closings = 0;
    auto picture = std::make_shared<Picture>();
    picture->closings = &closings;
    Rid const rid = table.add(picture);

    // A lookup by the wrong kind fails with the same text as a missing id, and asking for the base
    // Resource type matches any kind.
    EXPECT_EQ(table.get<Sound>(rid).error().message, "The resource id 7 is invalid.");
    EXPECT_EQ(table.get<Picture>(8).error().message, "The resource id 8 is invalid.");
    EXPECT_EQ(table.get<Resource>(rid).value(), picture);

    // close succeeds once and calls the object's close hook. After that the id is gone, so a
    // second close fails without calling the hook again.
    EXPECT_TRUE(table.close(rid));
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(table.close(rid).error().message, "The resource id 7 is invalid.");
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(table.contains(rid));
}

// Two resources that stand for one native object.
struct View final : Resource {
    explicit View(void const* object)
        : object(object)
    {
    }
    void const* object;
    // Equal identities make the table treat different View objects as one native object.
    void const* identity() const override { return object; }
};

TEST(HandleTable, OneObjectKeepsOneHandleUntilEveryHoldIsClosed)
{
    HandleTable table(scripted_source({ 3, 4, 5 }));
    int const object = 0;
    int const other = 0;
    auto const first = std::make_shared<View>(&object);
    // Adding the same identity again returns the existing id and adds a hold instead of drawing,
    // so only 3 and 4 are drawn.
    EXPECT_EQ(table.add(first), 3u);
    EXPECT_EQ(table.add(std::make_shared<View>(&object)), 3u);
    EXPECT_EQ(table.add(std::make_shared<View>(&object)), 3u);
    EXPECT_EQ(table.add(std::make_shared<View>(&other)), 4u);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.get<View>(3).value(), first) << "the first resource stays the entry";

    // Each close releases one hold, and the entry goes only with the third close, matching the
    // three adds.
    EXPECT_TRUE(table.close(3));
    EXPECT_TRUE(table.close(3));
    EXPECT_TRUE(table.contains(3));
    EXPECT_TRUE(table.close(3));
    EXPECT_FALSE(table.contains(3));
    EXPECT_EQ(table.close(3).error().message, "The resource id 3 is invalid.");

    // Once gone, the object is entered afresh; a cleared table forgets it too.
    EXPECT_EQ(table.add(std::make_shared<View>(&object)), 5u);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
}

TEST(HandleTable, ClearingReleasesObjectsWithoutClosingThem)
{
    HandleTable table;
    int closings = 0;
    auto picture = std::make_shared<Picture>();
    picture->closings = &closings;
    std::weak_ptr<Picture> watched = picture;
    table.add(std::move(picture));
    // clear drops the table's share, the last one here because picture was moved in, yet it never
    // calls close.
    table.clear();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(closings, 0);
}

TEST(ResourceTables, CloseSearchesTheWebViewThenItsWindowThenTheApplication)
{
    ResourceTables tables;
    tables.add_window("main");
    tables.add_window("other");
    tables.add_webview("main", "main");
    tables.add_webview("other", "other");

    Rid const in_webview = tables.webview("main")->add(std::make_shared<Picture>());
    Rid const in_window = tables.window("main")->add(std::make_shared<Picture>());
    Rid const in_application = tables.application().add(std::make_shared<Picture>());
    Rid const elsewhere = tables.webview("other")->add(std::make_shared<Picture>());
    Rid const other_window = tables.window("other")->add(std::make_shared<Picture>());

    // Closing through main reaches the main webview, the main window and the application. Ids held
    // only by the other webview or the other window are left in their tables.
    EXPECT_TRUE(tables.close("main", in_webview));
    EXPECT_TRUE(tables.close("main", in_window));
    EXPECT_TRUE(tables.close("main", in_application));
    for (Rid const rid : { elsewhere, other_window }) {
        auto const closed = tables.close("main", rid);
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error().message, "The resource id " + std::to_string(rid) + " is invalid.");
    }
    EXPECT_TRUE(tables.webview("other")->contains(elsewhere));
    EXPECT_TRUE(tables.window("other")->contains(other_window));
}

TEST(ResourceTables, TheWebViewsOwnEntryIsClosedBeforeAnEqualHandleOfItsWindow)
{
    // Equal handles in two tables happen only by chance; force one.
    ResourceTables tables([] { return Rid { 9 }; });
    tables.add_window("main");
    tables.add_webview("main", "main");
    HandleTable& webview = *tables.webview("main");
    HandleTable& window = *tables.window("main");
    Rid const rid = webview.add(std::make_shared<Picture>());
    ASSERT_EQ(window.add(std::make_shared<Sound>()), rid);

    // The first close removes the webview's entry and leaves the window's Sound. The second close
    // then finds the window's entry.
    EXPECT_TRUE(tables.close("main", rid));
    EXPECT_FALSE(webview.contains(rid));
    EXPECT_TRUE(window.get<Sound>(rid));
    EXPECT_TRUE(tables.close("main", rid));
    EXPECT_FALSE(window.contains(rid));
}

TEST(ResourceTables, AnOwnersTableGoesWithItsObjects)
{
    ResourceTables tables;
    tables.add_window("main");
    tables.add_webview("main", "main");
    // held keeps a share of the webview's table after the webview is removed.
    auto held = tables.webview("main");
    auto picture = std::make_shared<Picture>();
    std::weak_ptr<Picture> watched = picture;
    Rid const rid = held->add(std::move(picture));

    tables.remove_webview("main");
    EXPECT_EQ(tables.webview("main"), nullptr);
    // A command still holding the table does not keep the object alive.
    EXPECT_TRUE(watched.expired());
    // A removed webview's table is no longer searched, even for an id it once held.
    EXPECT_FALSE(tables.close("main", rid));

    auto application_picture = std::make_shared<Picture>();
    std::weak_ptr<Picture> application_watched = application_picture;
    tables.application().add(std::move(application_picture));
    // clear releases the application's objects and forgets every window and webview.
    tables.clear();
    EXPECT_TRUE(application_watched.expired());
    EXPECT_EQ(tables.window("main"), nullptr);
}
