/*
 * Exercises the shell's App on a fixture-built tree: its screen stack, the layers above it, the
 * launch screen, the start-up rules and the update cards. An App comes from start_app() or is
 * added by hand with changed options, is acted on directly, and step() then runs frames so that
 * queued frees and deferred work land. An assertion placed before step() pins what happens at
 * once, so moving a step() changes what is tested. The fixture holds the shared state: settings,
 * content, config, update and now steer the App, log and analytics record what it did, and made
 * keeps guarded pointers to the counting screens in order of creation. Pure rules are called as
 * static functions and checked by table.
 */
#include <QPointer>

#include "kit/auth_gate.h"
#include "kit/dialogs.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/content_sync.h"
#include "services/cosmetics_manager.h"
#include "ui/screens/online/online_screen.h"
#include "ui/screens/profile/profile_screen.h"
#include "ui/shell/content_update_overlay.h"
#include "ui/shell/email_login_dialog.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/shell_fixture.h"
#include "ui/shell/startup_screen.h"
#include "vfx_studio/vfx_studio_preview.h"

namespace zbk::test {
namespace {

using Shell = ShellFixture;

// ---- Stack and navigation ----

TEST_F(Shell, StartsWithTheHomeMenuAtTheRootAndToastsLast) {
  start_app();
  ASSERT_EQ(app->stack().size(), 1u);
  EXPECT_TRUE(qobject_cast<MainMenu*>(app->stack()[0]));
  // Being the last child is not enough on its own: the absolute z index, not relative to a parent,
  // keeps toasts in front whatever depth a sibling takes.
  EXPECT_EQ(app->children().back(), app->toast_layer.data());
  EXPECT_EQ(app->toast_layer->z_index(), 4000);
  EXPECT_FALSE(app->toast_layer->z_as_relative());
  EXPECT_EQ(app->size(), QSizeF(720, 1280));
}

TEST_F(Shell, EveryScreenItOpensIsHandedItsServices) {
  CosmeticsManagerOptions co;
  co.settings = settings.get();
  auto cosmetics = std::make_unique<CosmeticsManager>(co);
  AppOptions o = options();
  o.screens.cosmetics = cosmetics.get();
  // Added by hand instead of through start_app(), because the options must already carry this
  // test's own cosmetics when the App builds its root screen.
  app = tree.root()->add_child(std::make_unique<App>(o));
  step();
  register_counting("a");
  ASSERT_TRUE(app->open_screen("a"));
  step();
  for (rt::Node* n : app->stack()) {
    auto* s = qobject_cast<ui::Screen*>(n);
    ASSERT_TRUE(s) << n->name().toStdString();
    EXPECT_EQ(s->services.cosmetics, cosmetics.get()) << n->name().toStdString();
    // Where the screen services leave a pointer empty, the shell's own options fill it.
    EXPECT_EQ(s->services.settings, settings.get());
    EXPECT_EQ(s->services.analytics, &analytics);
    EXPECT_EQ(s->services.connection, nullptr) << "no connection: offline";
  }
  // A screen built bare reads the process-wide services.
  ui::Screen bare;
  EXPECT_EQ(bare.resolved_services().settings, settings.get());
  EXPECT_EQ(bare.resolved_services().cosmetics, nullptr);
  // The App was given a raw pointer to cosmetics, a local of this test, so it is destroyed here
  // while that object still lives. Clearing app keeps the fixture from holding a dangling pointer.
  tree.root()->remove_child(app).reset();
  app = nullptr;
}

TEST_F(Shell, TheProfileScreenItOpensCanOpenTheEmailSignIn) {
  start_app();
  ASSERT_TRUE(app->open_screen("profile"));
  step();
  auto* profile = qobject_cast<ProfileScreen*>(app->top_screen());
  ASSERT_TRUE(profile);
  ASSERT_TRUE(profile->email_opener);
  profile->open_email();
  step();
  EXPECT_TRUE(find_control_by_text(tree.root(), EmailLoginDialog::EXAMPLE_ADDRESS)) << "the address field";
}

TEST_F(Shell, HomeFromDepthThreeLeavesTheRootVisibleWithOneResume) {
  start_app();
  // A counting root stands in for the menu, so its resumes can be counted.
  register_counting("root");
  register_counting("a");
  register_counting("b");
  // Passing false puts the new screen in place of the menu instead of above it: after two more
  // opens the stack holds 3 screens, not 4.
  app->open(app->make_screen_by_key("root"), false);
  step();
  // A guarded pointer turns null when its object is destroyed, so the test can tell a kept screen
  // from a freed one without touching dead memory.
  QPointer<CountingScreen> root = made[0];
  app->open_screen("a");
  app->open_screen("b");
  step();
  ASSERT_EQ(app->stack().size(), 3u);
  EXPECT_FALSE(root->is_visible_in_tree());
  EXPECT_EQ(root->leaves, 1);

  // Two screens are popped in one go, yet the root must resume once, not once for each popped
  // screen. The one in between is freed too.
  app->home();
  step();
  ASSERT_EQ(app->stack().size(), 1u);
  EXPECT_EQ(app->top_screen(), root.data());
  EXPECT_TRUE(root->is_visible_in_tree());
  EXPECT_EQ(root->resumes, 1);
  EXPECT_TRUE(made[1].isNull());  // freed
  EXPECT_TRUE(made[2].isNull());
  EXPECT_TRUE(analytics.names.contains("menu_opened"));
}

TEST_F(Shell, BackPopsOneAndDoesNothingAtTheRoot) {
  start_app();
  register_counting("a");
  register_counting("b");
  // Kept to prove that back() at the root leaves the very same menu in place, not a rebuilt one.
  rt::Node* menu = app->top_screen();
  app->back();
  step();
  EXPECT_EQ(app->stack().size(), 1u);
  EXPECT_EQ(app->top_screen(), menu);

  app->open_screen("a");
  app->open_screen("b");
  app->back();
  // Read before step(), because the popped screen still exists here; a frame later made[1] is null
  // and could not be dereferenced.
  EXPECT_EQ(made[1]->leaves, 1) << "the popped screen is told before it goes";
  step();
  ASSERT_EQ(app->stack().size(), 2u);
  EXPECT_EQ(app->top_screen(), made[0].data());
  EXPECT_EQ(made[0]->resumes, 1);
  EXPECT_TRUE(made[0]->is_visible_in_tree());
  EXPECT_TRUE(made[1].isNull());
}

TEST_F(Shell, NavigationWaitsWhileContentAppliesButOpenDoesNot) {
  start_app();
  register_counting("a");
  register_counting("b");
  app->open_screen("a");
  // Stands for content being applied. The three guarded calls leave the stack at menu plus "a", so
  // the size of 2 shows that nothing was popped or added, and that the requests were not acted on
  // a frame later either.
  content.busy = true;
  app->back();
  app->home();
  app->navigate(app->make_screen_by_key("b"));
  step();
  EXPECT_EQ(app->stack().size(), 2u) << "back, home and navigate are ignored";
  app->open_screen("b");
  EXPECT_EQ(app->stack().size(), 3u) << "open is not guarded";
  content.busy = false;
  // With the guard lifted, the stack goes from menu, "a", "b" to the menu and one new "a": 3
  // becomes 2, since both upper screens go before the new one is added.
  app->navigate(app->make_screen_by_key("a"));
  step();
  EXPECT_EQ(app->stack().size(), 2u) << "navigate pops above the root";
}

TEST_F(Shell, ToastLayerStaysLastAfterADialogAGateAndAScreen) {
  start_app();
  register_counting("a");
  ui::Dialogs::info(app, "Olá", "Uma caixa.");
  app->toast("depois da caixa");
  app->add_child(std::make_unique<ui::AuthGate>());
  // Opened after the gate on purpose: a screen simply appended as the last child would land above
  // the gate and the toasts.
  app->open_screen("a");
  step();
  EXPECT_EQ(app->children().back(), app->toast_layer.data());
  // The gate stays above the screens.
  const auto& kids = app->children();
  // Gives a node's place in child order; a node that is not found yields the child count, which is
  // larger than any real place.
  const auto at = [&](rt::Node* n) { return std::find(kids.begin(), kids.end(), n) - kids.begin(); };
  rt::Node* gate = nullptr;
  for (rt::Node* c : kids)
    if (qobject_cast<ui::AuthGate*>(c)) gate = c;
  // Must come before the comparison: a missing gate would get the child count from at() and pass
  // the check for the wrong reason.
  ASSERT_TRUE(gate);
  EXPECT_GT(at(gate), at(made[0]));
}

// ---- What content sync reads and shows ----

TEST_F(Shell, ContentSyncReadsDialogsGateTypingAndSearchOffTheShell) {
  start_app();
  EXPECT_FALSE(ContentSync::_has_modal(app->shell_root()));
  rt::Control* dim = ui::Dialogs::info(app, "Olá", "Uma caixa.");
  EXPECT_TRUE(ContentSync::_has_modal(app->shell_root()));
  ui::Dialogs::close(dim);
  EXPECT_FALSE(ContentSync::_has_modal(app->shell_root()));  // hidden at once, freed later

  EXPECT_FALSE(app->sign_in_gate_showing());
  rt::Node* gate = app->add_child(std::make_unique<ui::AuthGate>());
  EXPECT_TRUE(app->sign_in_gate_showing());
  // The node stays in the tree until a frame has run, so the next check shows that a gate queued
  // for deletion no longer counts as showing.
  gate->queue_free();
  EXPECT_FALSE(app->sign_in_gate_showing());

  app->open_screen("online", {{"players", 2}, {"pieces", 4}});
  step();
  auto* online = qobject_cast<OnlineScreen*>(app->top_screen());
  ASSERT_TRUE(online);
  EXPECT_FALSE(app->top_online_searching());
  online->searching = true;
  EXPECT_TRUE(app->top_online_searching());
  online->searching = false;

  // Having a text field on the screen is not enough; the answer changes only once the field takes
  // the focus.
  auto* field = online->add_child(std::make_unique<rt::LineEdit>());
  EXPECT_FALSE(app->text_field_focused());
  field->grab_focus();
  EXPECT_TRUE(app->text_field_focused());
}

TEST_F(Shell, TheUpdatingVeilCoversEverythingUntilRemoved) {
  start_app();
  app->show_content_veil();
  rt::Control* veil = app->content_veil();
  ASSERT_TRUE(veil);
  app->show_content_veil();  // one veil at a time
  EXPECT_EQ(app->content_veil(), veil);
  EXPECT_FALSE(veil->z_as_relative());
  // The veil's depth sits strictly between two others: above the toasts, so that they are covered,
  // and below the retired card, which must still be able to cover the veil.
  EXPECT_GT(veil->z_index(), App::TOAST_DEPTH);
  EXPECT_EQ(veil->mouse_filter(), rt::Control::MouseFilter::STOP);
  EXPECT_LT(veil->z_index(), App::RETIRED_DEPTH);
  // Size and drawing are read only after a frame, when layout has stretched the veil and its draw
  // commands have been recorded.
  step();
  EXPECT_EQ(veil->size(), app->size());
  EXPECT_TRUE(qobject_cast<ContentUpdateOverlay*>(veil));
  bool caption = false;
  // The caption is looked for in the recorded draw commands, not in child nodes. Commands of other
  // kinds give a null from get_if and are skipped.
  for (const rt::CanvasCommand& c : veil->recorded().commands())
    if (const auto* t = std::get_if<rt::cmd::Text>(&c.params)) caption = caption || t->text == "Atualizando…";
  EXPECT_TRUE(caption);
  QPointer<rt::Control> kept = veil;
  // The App forgets the veil at once, while the node itself is freed on the next frame; hence one
  // check before step() and one after.
  app->hide_content_veil();
  EXPECT_FALSE(app->content_veil());
  step();
  EXPECT_FALSE(kept);
}

// A launch screen whose warm-up is all there at once.
std::unique_ptr<StartupScreen> ready_launch_screen() {
  // With each readiness hook answering true, nothing but the screen's own timing holds it open,
  // which makes the number of frames to wait predictable.
  StartupScreenOptions o;
  o.stage_ready = [](const QString&, QSizeF) { return true; };
  o.sound_ready = [](const QString&) { return true; };
  o.downloads_idle = [] { return true; };
  return std::make_unique<StartupScreen>(o);
}

TEST_F(Shell, TheLaunchScreenHoldsTheEntryUntilItCompletes) {
  update.available = true;
  settings->set_value("account_linked", true);  // no sign-in gate comes between
  AppOptions o = options();
  o.make_startup = ready_launch_screen;
  app = tree.root()->add_child(std::make_unique<App>(o));
  step();
  QPointer<StartupScreen> screen = qobject_cast<StartupScreen*>(app->startup());
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->resume_only);
  EXPECT_TRUE(app->entry_busy());
  EXPECT_EQ(app->children().back(), app->toast_layer.data());  // toasts stay on top
  // The update card serves as the marker for the entry: an update is available from the start, so
  // its absence here means that the entry is still held back.
  EXPECT_FALSE(analytics.names.contains("app_update_card"));
  // 240 frames at 60 a second give 4 s, comfortably past the 3 s that the two phases add up to.
  step(60 * 4);  // 1.2 + 1.8 s of its own clock
  EXPECT_FALSE(screen);
  EXPECT_FALSE(app->startup());
  EXPECT_TRUE(analytics.names.contains("app_update_card"));  // the entry ran
}

TEST_F(Shell, AResumeOnlyLaunchScreenEndsOnTheServersAnswerOrAMatchStart) {
  settings->set_value("resume_match_id", "m7");
  // 30 s old, well within the ten minutes for which a stored match still counts, so the launch
  // screen comes up in its resume-only form.
  settings->set_value("resume_match_at", NOW - 30);
  AppOptions o = options();
  o.make_startup = ready_launch_screen;
  app = tree.root()->add_child(std::make_unique<App>(o));
  step(30);
  QPointer<StartupScreen> screen = qobject_cast<StartupScreen*>(app->startup());
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->resume_only);
  // "welcome", and no resume within the check's wait: the screen may go.
  app->on_server_message(QJsonObject{{"type", "welcome"}});
  // The wait is turned from seconds into frames, with two to spare so that rounding and the final
  // free do not decide the result.
  step(static_cast<int>(App::RESUME_CHECK_S * 60) + 2);
  EXPECT_FALSE(screen);
  // The first App is freed and a frame run before another is added, so two Apps do not share the
  // tree and the settings.
  app->queue_free();
  step();

  // A match start finishes a live launch screen, once.
  settings->set_value("resume_match_at", NOW - 700);
  app = tree.root()->add_child(std::make_unique<App>(o));
  step();
  screen = qobject_cast<StartupScreen*>(app->startup());
  ASSERT_TRUE(screen);
  // The match is now 700 s old against a limit of 600 s, so this launch screen is the ordinary
  // one.
  EXPECT_FALSE(screen->resume_only);  // older than ten minutes
  int done = 0;
  QObject::connect(screen.data(), &StartupScreen::completed, [&done] { ++done; });
  app->start_training(2, 4, true, 1);
  // Checked before any frame runs: starting the match completes the screen within the call itself.
  // The count then guards against a second signal.
  EXPECT_EQ(done, 1);
  step();
  EXPECT_FALSE(screen);
  EXPECT_FALSE(app->startup());
}

TEST_F(Shell, HomeOffersWhatWaitedForTheMenuOnTheNextFrame) {
  start_app();
  config->set_pending(QJsonObject{{"ui.chat.bubble_seconds", 9}}, "5", "production");
  app->home();
  // Still the old version right after home(): pending config is taken up on the following frame,
  // not inside the call.
  EXPECT_EQ(config->version(), "default");
  step();
  EXPECT_EQ(config->version(), "5");
}

TEST_F(Shell, AKeyWithoutAScreenOpensNothingAndLogsOneLine) {
  start_app();
  // Emptied so that the whole list can be compared below. Two keys fail but one line is expected,
  // so debug_open() adds none of its own for a key it does not know.
  log.clear();
  EXPECT_FALSE(app->open_screen("no_such_screen"));
  EXPECT_FALSE(app->debug_open("not_a_key"));
  EXPECT_EQ(app->stack().size(), 1u);
  EXPECT_EQ(log, QStringList{"[App] no screen for \"no_such_screen\" yet"});
  EXPECT_TRUE(app->debug_open("ai"));
  EXPECT_EQ(app->stack().size(), 2u);
}

TEST_F(Shell, ARebuiltScreenKeepsItsScrollOffsetByPosition) {
  start_app();
  register_counting("list", true);
  app->open_screen("list");
  step(2);
  made[0]->scroll()->set_scroll_vertical(700);
  // Replaces the top screen with a newly made one for the same key, so made grows to 2 and the old
  // entry turns null. The offset of 700 has to be carried across to the new object.
  app->refresh_content_screen();
  step(3);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0].isNull());
  ASSERT_TRUE(made[1]);
  EXPECT_EQ(app->top_screen(), made[1].data());
  EXPECT_DOUBLE_EQ(made[1]->scroll()->scroll_vertical(), 700);
  EXPECT_EQ(made[1]->leaves, 0);
}

TEST_F(Shell, TheCountryQuestionOpensOnceUntilTheServerConfirms) {
  start_app();
  const int before = app->child_count();
  app->ask_country("AO");
  app->ask_country("AO");
  step();
  EXPECT_EQ(app->child_count(), before + 1) << "one picker";
  EXPECT_EQ(app->children().back(), app->toast_layer.data());
  // Resetting lets the question be asked again but does not close the picker already open, so the
  // next call brings the count to before + 2.
  app->reset_country_question();
  app->ask_country("PT");
  EXPECT_EQ(app->child_count(), before + 2);
}

// ---- Start-up rules ----

TEST_F(Shell, ConnectRule) {
  struct Case {
    const char* name;
    bool preview, development, desktop, stored;
    bool connects;
  };
  // Read together, the rows say that a preview does not connect even with an address stored, a
  // release build connects on phone and desktop alike, and a development build needs either a
  // desktop or a stored address.
  const Case cases[] = {
      {"release phone", false, false, false, false, true},
      {"release desktop", false, false, true, false, true},
      {"development desktop", false, true, true, false, true},
      {"development phone without an address", false, true, false, false, false},
      {"development phone with a stored address", false, true, false, true, true},
      {"admin preview", true, false, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(App::should_connect(c.preview, c.development, c.desktop, c.stored), c.connects) << c.name;
  }
}

TEST_F(Shell, OnlyAnAddressOfItsOwnCountsAsStored) {
  // A fresh store holds the built-in address: that is no address of the player's.
  EXPECT_FALSE(App::stored_server_url(*settings));
  // Blanks alone count as no address.
  settings->set_value("server_url", "  ");
  EXPECT_FALSE(App::stored_server_url(*settings));
  settings->set_value("server_url", "ws://127.0.0.1:9000/ws");
  EXPECT_TRUE(App::stored_server_url(*settings));
}

TEST_F(Shell, StartupConnectsOnceOutsideThePreview) {
  start_app();
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(app->connected_on_start());
}

TEST_F(Shell, EffectsPreviewOpensOverTheMenuWithoutConnecting) {
  // Set before start_app(), since the App acts on its arguments while starting.
  user_args = {"--vfx-preview"};
  start_app();
  EXPECT_EQ(connects, 0);
  EXPECT_FALSE(log.contains("[App] no screen for \"vfx\" yet"));
  EXPECT_TRUE(qobject_cast<MainMenu*>(app->stack()[0]));
  ASSERT_EQ(app->stack().size(), 2u);
  auto* preview = qobject_cast<VfxStudioPreview*>(app->top_screen());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->screen_key(), "vfx");
  // The packaged sample exports, the first one playing.
  EXPECT_GE(preview->effect_list()->item_count(), 1);
  EXPECT_TRUE(preview->current());
  // The admin preview's key opens it too.
  EXPECT_TRUE(app->debug_open("vfx"));
  ASSERT_EQ(app->stack().size(), 3u);
  EXPECT_TRUE(qobject_cast<VfxStudioPreview*>(app->top_screen()));
}

TEST_F(Shell, DesktopWindowSizing) {
  struct Case {
    QRect available;
    QRect window;
  };
  // Each side is 86% of the available one, cut down to a whole number, and the window is centred.
  // For 1280 x 800 that is 1100 (from 1100.8) by 688, with margins of (1280 - 1100) / 2 = 90 and
  // (800 - 688) / 2 = 56. The third row shows that the area's own origin is added: 1920 + 70 and
  // 30 + 70.
  const Case cases[] = {
      {QRect(0, 0, 1280, 800), QRect(90, 56, 1100, 688)},
      {QRect(0, 0, 1366, 768), QRect(96, 54, 1174, 660)},
      {QRect(1920, 30, 1000, 1000), QRect(1990, 100, 860, 860)},
  };
  for (const Case& c : cases) EXPECT_EQ(App::desktop_window_rect(c.available), c.window) << c.available.width();
  // The one combination that sizes the window; each line below changes a single argument and turns
  // the answer to false.
  EXPECT_TRUE(App::sizes_window(true, false, false, {}));
  EXPECT_FALSE(App::sizes_window(true, false, false, {"--phone"}));
  EXPECT_FALSE(App::sizes_window(true, false, true, {}));
  EXPECT_FALSE(App::sizes_window(true, true, false, {}));
  EXPECT_FALSE(App::sizes_window(false, false, false, {}));
}

// ---- Update cards ----

TEST_F(Shell, UpdateCardOffer) {
  struct Case {
    const char* name;
    bool available;
    bool preview;
    bool launch_screen;
    bool gate;
    double seconds;
    bool shown_before;
    bool match_on_top;
    bool modal_open;
    bool shows;
  };
  // Each refused row differs from "offered" in one condition, so a failure points straight at the
  // rule that broke. Keep it so when adding a row.
  const Case cases[] = {
      {"offered", true, false, false, false, 10, false, false, false, true},
      {"no update", false, false, false, false, 10, false, false, false, false},
      {"admin preview", true, true, false, false, 10, false, false, false, false},
      {"launch screen live", true, false, true, false, 10, false, false, false, false},
      {"sign-in gate live", true, false, false, true, 10, false, false, false, false},
      {"past 60 s", true, false, false, false, 61, false, false, false, false},
      {"already shown", true, false, false, false, 10, true, false, false, false},
      {"match on top", true, false, false, false, 10, false, true, false, false},
      {"modal open", true, false, false, false, 10, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each case gets its own folder and config so that nothing stored carries over. Both are
      // declared before the App that uses the config and outlive it, because the App is freed
      // before the block ends.
      QTemporaryDir folder;
      GameConfigOptions go;
      go.folder = folder.path();
      go.preview = c.preview;
      GameConfig cfg(go);
      // Off while the App starts, or the entry itself could offer the card before the case has set
      // up its conditions.
      update.available = false;
      AppOptions o = options();
      o.config = &cfg;
      auto* a = tree.root()->add_child(std::make_unique<App>(o));
      step();
      update.available = c.available;
      // Shows the card once, closes it and lets 60 frames pass. The later refusal then comes from
      // the card having been shown, not from a dialog still being open.
      if (c.shown_before) {
        update.available = true;
        a->offer_update_card();
        for (rt::Node* n : a->children())
          if (n->get_meta("design_modal").toBool()) ui::Dialogs::close(qobject_cast<rt::Control*>(n));
        step(60);
        update.available = c.available;
      }
      // A plain control is enough here: the offer depends on startup_screen being set, not on what
      // kind of screen it is.
      if (c.launch_screen) a->startup_screen = a->add_child(std::make_unique<rt::Control>());
      if (c.gate) a->add_child(std::make_unique<ui::AuthGate>());
      if (c.match_on_top) a->start_training(2, 4, true, 1);
      if (c.modal_open) ui::Dialogs::info(a, "Outra", "caixa");
      // The App started at NOW, so this is its age when the offer is made: 10 s is within the 60 s
      // window, 61 s just outside it.
      now = NOW + c.seconds;
      // Dropped because the "already shown" case has logged this same event during its setup.
      analytics.names.clear();
      a->offer_update_card();
      step();
      bool card = false;
      for (rt::Node* n : a->children())
        if (n->get_meta("design_element").toString() == "dialog_app_update" && !n->is_queued_for_deletion())
          card = true;
      EXPECT_EQ(card, c.shows);
      EXPECT_EQ(analytics.names.contains("app_update_card"), c.shows);
      // Freed and stepped while cfg is still alive; the clock then goes back so that the next App
      // starts at NOW again.
      a->queue_free();
      step();
      now = NOW;
    }
  }
}

TEST_F(Shell, RequiredUpdateCardOncePerRun) {
  start_app();
  // Counts the open dialogs by the mark they carry on the App's direct children.
  const auto dialogs = [this] {
    int n = 0;
    for (rt::Node* c : app->children())
      if (c->get_meta("design_modal").toBool()) ++n;
    return n;
  };
  app->show_required_update("1.4.0");
  app->show_required_update("1.4.0");
  step();
  EXPECT_EQ(dialogs(), 1);
}

TEST_F(Shell, RetiredCardIsIdempotentAboveEverythingAndOpensOnlyHttps) {
  start_app();
  // Opened first so that the retired card has a dialog to lie above.
  ui::Dialogs::info(app, "Antes", "Uma caixa.");
  app->_show_retired();
  rt::Control* card = app->retired_card();
  ASSERT_TRUE(card);
  // A different message does not build a second card: the pointer stays the same.
  app->_show_retired("outra mensagem");
  EXPECT_EQ(app->retired_card(), card);
  // 4500 asks for the top; the runtime's deepest layer (4096) still lies above
  // the content veil (4095), the sign-in gate and every dialog.
  EXPECT_EQ(card->z_index(), std::min(App::RETIRED_DEPTH, rt::CanvasItem::Z_MAX));
  EXPECT_GT(card->z_index(), 4095);
  EXPECT_FALSE(card->z_as_relative());

  struct Case {
    const char* address;
    bool opened;
  };
  // Just the https row may reach the opener. Plain http, script and file addresses and an empty
  // string must return false and leave the opener untouched.
  const Case cases[] = {{"https://loja.invalid/zembrik", true},
                        {"http://loja.invalid/zembrik", false},
                        {"javascript:alert(1)", false},
                        {"file:///etc/passwd", false},
                        {"", false}};
  for (const Case& c : cases) {
    // Emptied for each case, so that the size below counts this address alone.
    opener.opened.clear();
    EXPECT_EQ(app->open_address(c.address), c.opened) << c.address;
    EXPECT_EQ(opener.opened.size(), c.opened ? 1 : 0) << c.address;
  }
}

}  // namespace
}  // namespace zbk::test
