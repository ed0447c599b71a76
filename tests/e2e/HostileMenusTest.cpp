#include <iostream>

#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// What a page tries with menus, each step awaited: a chain of submenus built call by call
// (each wrapping the previous handle in ten levels), a long window bar appended to one item
// at a time, the items of a long menu asked for again and again, and a long pop-up shown
// again and again. It settles to what each step answered.
constexpr char const* MENU_HEAVY_PAGE = R"(<!doctype html><script>
window.tried = (async () => {
  const k = window.__KESTO_INTERNALS__;
  const handler = '__CHANNEL__:' + k.transformCallback(() => {});
  const items = (count) => Array.from({ length: count }, (_, index) => ({ text: 'item ' + index }));
  const result = {};

  let [previous] = await k.invoke('plugin:menu|new', { kind: 'Submenu', handler });
  result.chainLevels = 1;
  try {
    for (let round = 0; round < 100; ++round) {
      let payload = [previous, 'Submenu'];
      for (let level = 0; level < 9; ++level)
        payload = { text: 'level', items: [payload] };
      [previous] = await k.invoke('plugin:menu|new', { kind: 'Submenu', handler, options: { items: [payload] } });
      result.chainLevels += 10;
    }
  } catch (error) {
    result.chainRefusal = String(error);
  }

  const [bar] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: items(5000) } });
  await k.invoke('plugin:menu|set_as_window_menu', { rid: bar });
  const started = performance.now();
  for (let append = 0; append < 20; ++append)
    await k.invoke('plugin:menu|append', { rid: bar, kind: 'Menu', items: [{ text: 'more ' + append }] });
  result.appendMilliseconds = (performance.now() - started) / 20;

  const [listed] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: items(1000) } });
  const handles = new Set();
  for (let round = 0; round < 200; ++round)
    for (const [rid] of await k.invoke('plugin:menu|items', { rid: listed, kind: 'Menu' }))
      handles.add(rid);
  result.distinctHandles = handles.size;

  const [popup] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: items(2000) } });
  for (let round = 0; round < 200; ++round)
    await k.invoke('plugin:menu|popup', { rid: popup, kind: 'Menu' });
  result.popups = 200;
  return result;
})();
</script>)";

}

TEST_F(OwnApplication, AMenuHeavyPageIsRefusedWhereItMustAndKeepsNothingForGood)
{
    auto own = start_own_application();
    ASSERT_TRUE(own);
    server().serve("/menus.html", MENU_HEAVY_PAGE);
    ASSERT_TRUE(own->navigate("main", server().origin() + "menus.html"));
    auto const tried = own->evaluate("main", "window.tried", std::chrono::seconds(120));
    ASSERT_TRUE(tried.has_value()) << tried.error().message;

    EXPECT_EQ((*tried)["chainLevels"], 61);
    EXPECT_EQ((*tried)["chainRefusal"], "menu error: submenus nest at most 64 levels deep; this item would make 65");
    EXPECT_EQ((*tried)["distinctHandles"], 1000) << "one handle per item, however often asked";
    EXPECT_EQ((*tried)["popups"], 200);
    auto const table = own->application().resources().webview("main");
    ASSERT_TRUE(table);
    // The chain's seven handles, the three other menus and the thousand items listed.
    EXPECT_EQ(table->size(), 7u + 3u + 1000u);
    EXPECT_EQ(own->desktop().shown_popup_count(), 200u);
    auto const& bar = own->desktop().menu_tree(own->desktop().window_menu(own->window_handle("main")));
    EXPECT_EQ(bar.size(), 5020u);
    std::cout << "one append to a bar of 5,000 items: " << (*tried)["appendMilliseconds"].get<double>() << " ms as the page sees it\n";

    // The program goes on answering, and the window closes as usual, freeing it all.
    EXPECT_EQ(own->evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['still', 'here'] })"), Json("still\\here"));
    own->desktop().click_close_box(own->window_handle("main"));
    EXPECT_TRUE(own->pump_until([&] { return own->loop_ended(); }, std::chrono::seconds(10)));
}
