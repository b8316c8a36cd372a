// The sign-in gate: when it shows, what it offers online and offline, social
// sign-in and its failure, the guest road, a welcome of a linked account, and
// its place on the start-up road (never over a match resumed from the launch
// screen).
#include <gtest/gtest.h>

#include <QJsonArray>

#include "runtime/button.h"
#include "services/settings.h"
#include "support/fake_zbk_login.h"
#include "kit/dialogs.h"
#include "ui/shell/sign_in_fixture.h"

namespace zbk::test {
namespace {

const QString LOGIN = QStringLiteral("/api/client/oauth/login");
const QString PROVIDERS = QStringLiteral("/api/client/oauth/result");

// Opens the gate on the App and counts its closings. The helpers read buttons and dialogs as a
// player would meet them: something missing, hidden or on its way out does not count.
class Gate : public SignInFixture {
 protected:
  // The App online (unless told) with the gate opened and its providers loaded.
  AuthGate* open_gate(bool online = true) {
    start_app();
    // The connection belongs to the fixture, not to the App, so a test that runs several Apps in a
    // loop may already be online here.
    if (online && !net->is_online()) go_online();
    app->show_login_gate();
    AuthGate* g = gate();
    if (!g) return nullptr;
    // Connected before the wait, so a close while the providers load is counted too.
    connect_closed(g);
    EXPECT_TRUE(pump_until([&] { return !g->loading(); }));
    return g;
  }
  // `closes` adds up over all the gates a test connects; it is not reset between them.
  void connect_closed(AuthGate* g) {
    QObject::connect(g, &AuthGate::closed, [this] { ++closes; });
  }
  // A null button counts as not enabled, so a false result does not prove that the button exists.
  static bool enabled(rt::Button* b) { return b && !b->disabled(); }
  static bool visible(rt::Button* b) { return b && b->is_visible(); }
  // The open modal dialogs on the App.
  std::vector<rt::Control*> dialogs() const {
    std::vector<rt::Control*> out;
    for (rt::Node* c : app->children()) {
      auto* ctl = qobject_cast<rt::Control*>(c);
      // A closed dialog can remain a child until a frame frees it, hence the check for queued
      // deletion.
      if (ctl && ctl->get_meta("design_modal").toBool() && !c->is_queued_for_deletion() && ctl->is_visible())
        out.push_back(ctl);
    }
    return out;
  }
  int closes = 0;
};

// Checks the bare rule, with no App. Only a non-empty array counts as a linked provider: null, an
// empty array, a string and an object all leave the gate showing. In the last three rows the
// linked flag, the preview and the headless run each hide it on their own.
TEST(GateRule, ShowsOnlyForAnUnlinkedAccountOutsideThePreview) {
  struct Case {
    bool preview, headless, linked;
    QJsonValue providers;
    bool shown;
  };
  const Case cases[] = {
      {false, false, false, QJsonValue(), true},
      {false, false, false, QJsonArray{}, true},
      {false, false, false, QJsonValue("google"), true},  // not an array
      {false, false, false, QJsonObject{{"google", true}}, true},
      {false, false, false, QJsonArray{"google"}, false},
      {false, false, true, QJsonValue(), false},
      {true, false, false, QJsonValue(), false},
      {false, true, false, QJsonValue(), false},
  };
  for (const Case& c : cases) {
    // The value is wrapped in an array because a JSON document cannot hold a bare string or null.
    EXPECT_EQ(AuthGate::should_show(c.preview, c.headless, c.linked, c.providers), c.shown)
        << c.preview << c.headless << c.linked << " " << QJsonDocument(QJsonArray{c.providers}).toJson().toStdString();
  }
}

// Changes one source at a time: first the provider list in the profile, then the flag in the
// settings.
TEST_F(Gate, TheLiveRuleReadsTheSettingsAndTheProfileNotTheDisplay) {
  // The fixture's App is offscreen ("headless"); the client still asks for the gate.
  EXPECT_TRUE(AuthGate::should_show(settings.get(), config.get(), net.get()));
  net->profile.insert("login_providers", QJsonArray{});
  EXPECT_TRUE(AuthGate::should_show(settings.get(), config.get(), net.get()));
  net->profile.insert("login_providers", QJsonArray{"email"});
  EXPECT_FALSE(AuthGate::should_show(settings.get(), config.get(), net.get()));
  // With the list gone the profile no longer hides the gate, so the last check rests on
  // `account_linked` alone.
  net->profile.remove("login_providers");
  settings->set_value("account_linked", true);
  EXPECT_FALSE(AuthGate::should_show(settings.get(), config.get(), net.get()));
}

// Each row is a provider answer and the gate it must lead to. An e-mail provider that is off hides
// its button. The status stays empty while Google or e-mail is left; Facebook alone counts as no
// provider, as the fourth row shows.
TEST_F(Gate, OnlineTheButtonsFollowTheBackEndsProviders) {
  struct Case {
    QJsonObject providers;  // empty: the back end does not answer the path
    bool google, email_shown, email;
    QString status;
  };
  const Case cases[] = {
      {{{"google", true}, {"facebook", true}, {"email", true}}, true, true, true, ""},
      {{{"google", true}, {"email", false}}, true, false, false, ""},
      {{{"google", false}, {"email", true}}, false, true, true, ""},
      {{{"google", false}, {"facebook", true}, {"email", false}}, false, false, false, AuthGate::NO_PROVIDER_TEXT},
      {{}, false, false, false, AuthGate::NO_PROVIDER_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.providers).toJson(QJsonDocument::Compact).toStdString());
    // An empty row is scripted as a 404 and must look the same as a back end with no usable
    // provider.
    if (c.providers.isEmpty())
      backend.script(PROVIDERS, json({}, 404));
    else
      serve_providers(c.providers);
    AuthGate* g = open_gate();
    ASSERT_TRUE(g);
    EXPECT_EQ(enabled(g->button("google")), c.google);
    EXPECT_EQ(visible(g->button("email")), c.email_shown);
    EXPECT_EQ(enabled(g->button("email")), c.email);
    // The build has no Facebook sign-in: no button, whatever the back end says.
    EXPECT_EQ(g->button("facebook"), nullptr);
    EXPECT_EQ(g->status(), c.status);
    // Holds for all rows: the guest road does not depend on the providers.
    EXPECT_TRUE(enabled(g->guest_button()));
    EXPECT_FALSE(visible(g->cancel_button()));
    // Over everything, taking every press.
    EXPECT_FALSE(g->z_as_relative());
    // The index is absolute, as z_as_relative() is false, so the gate's place in the tree does not
    // add to it.
    EXPECT_EQ(g->z_index(), 3500);
    EXPECT_EQ(g->mouse_filter(), rt::Control::MouseFilter::STOP);
    // Each row needs a fresh App. The step carries out the queued deletion, and the null pointer
    // keeps TearDown from freeing the App again.
    app->queue_free();
    app = nullptr;
    step();
  }
}

TEST_F(Gate, WithoutTheServerFor15SecondsOnlyTheGuestRoadIsOpen) {
  // Both providers are on offer, so the disabled buttons further down can only come from the
  // missing server.
  serve_providers({{"google", true}, {"email", true}});
  start_app();
  app->show_login_gate();
  AuthGate* g = gate();
  ASSERT_TRUE(g);
  update.available = true;  // offered by the entry that follows the gate
  connect_closed(g);
  EXPECT_EQ(g->status(), AuthGate::CONNECTING_TEXT);
  // Stops 0.6 s short of the 15 s limit, which leaves room for the frames already run; pump_until
  // then covers the rest.
  frames_for(14.4);
  EXPECT_TRUE(g->loading()) << "still waiting for the server";
  EXPECT_EQ(g->status(), AuthGate::CONNECTING_TEXT);
  EXPECT_TRUE(pump_until([&] { return !g->loading(); }));
  EXPECT_EQ(g->status(), AuthGate::OFFLINE_TEXT);
  EXPECT_FALSE(enabled(g->button("google")));
  EXPECT_FALSE(enabled(g->button("email")));
  EXPECT_TRUE(enabled(g->guest_button()));

  // The guest warning sits above the gate; "VOLTAR" closes only the warning.
  ASSERT_TRUE(press("JOGAR COMO VISITANTE"));
  ASSERT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(dialogs()[0]->z_index(), ui::Dialogs::DEPTH_OVER_GATE);
  EXPECT_TRUE(shows_text(dialogs()[0],
                         "Como visitante, o teu progresso (moedas, itens, ranking) fica só neste "
                         "telemóvel e PERDE-SE se:\n• ficares mais de 3 dias sem entrar no jogo;\n"
                         "• desinstalares o jogo ou apagares os dados;\n• mudares de telemóvel.\n\n"
                         "Podes ligar a conta Google ou o teu e-mail mais tarde no Perfil."));
  ASSERT_TRUE(press("VOLTAR"));
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(gate(), g);
  EXPECT_EQ(closes, 0);

  // The warning can be opened again after going back; this time it is accepted, and only that
  // closes the gate.
  ASSERT_TRUE(press("JOGAR COMO VISITANTE"));
  ASSERT_TRUE(press("CONTINUAR COMO VISITANTE"));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(gate(), nullptr);
  const auto at = analytics.names.indexOf("onboarding_completed");
  // indexOf gives -1 when the event is absent, so this must stop the test before `props_of` is
  // indexed.
  ASSERT_GE(at, 0);
  EXPECT_EQ(analytics.props_of[at], (QJsonObject{{"choice", "guest"}}));
  EXPECT_FALSE(settings->get_value("account_linked", false).toBool()) << "a guest is not linked";
  // The entry ran once the warning had gone: the update card is not held back by it.
  EXPECT_EQ(analytics.names.count("app_update_card"), 1);
}

// A gate taken out of the tree must not ask for the providers, even when the server arrives
// afterwards.
TEST_F(Gate, AGateThatLeftTheTreeStopsWaitingForTheServer) {
  serve_providers({{"google", true}});
  start_app();
  app->show_login_gate();
  QPointer<AuthGate> g = gate();
  ASSERT_TRUE(g);
  // `held` keeps the gate alive outside the tree, so it is leaving the tree, not destruction, that
  // has to end the wait.
  std::unique_ptr<rt::Node> held = app->remove_child(g);
  go_online();
  // Longer than the 15 s limit, so neither the connection nor the timeout may have set off a
  // request.
  frames_for(16);
  EXPECT_EQ(backend.count(PROVIDERS), 0);
}

// Runs the same failure with and without the phone plugin. Only the desktop case shows a cancel
// button while the sign-in is pending.
TEST_F(Gate, AFailedSocialSignInReEnablesOnlyTheAvailableButtons) {
  struct Case {
    bool plugin;
    bool cancel_shown;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.plugin ? "phone plugin" : "desktop");
    // Made before the App and destroyed at the end of the pass, after the App has been freed.
    std::unique_ptr<testing::FakeZbkLogin> plugin;
    if (c.plugin) plugin = std::make_unique<testing::FakeZbkLogin>();
    serve_providers({{"google", true}, {"facebook", true}, {"email", false}});
    FakeBackend::Reply stalled = json({}, 404);
    // The answer is held back until release(), which keeps the gate busy long enough to inspect
    // it.
    stalled.stall = true;
    backend.script(LOGIN, stalled);
    AuthGate* g = open_gate();
    ASSERT_TRUE(g);
    ASSERT_TRUE(enabled(g->button("google")));

    ASSERT_TRUE(press("CONTINUAR COM GOOGLE"));
    ASSERT_TRUE(pump_until([&] { return backend.count(LOGIN) == 1; }));
    EXPECT_TRUE(g->busy());
    EXPECT_FALSE(enabled(g->button("google")));
    EXPECT_EQ(visible(g->cancel_button()), c.cancel_shown);
    // Called directly because the button is disabled: this tests the gate's own guard, not the
    // button's.
    g->_login("google");  // ignored while busy
    pump();
    EXPECT_EQ(backend.count(LOGIN), 1);

    backend.script(LOGIN, json({}, 404));
    backend.release();
    ASSERT_TRUE(pump_until([&] { return !g->busy(); }));
    EXPECT_TRUE(enabled(g->button("google")));
    // E-mail was never on offer, so the end of the busy state must not switch it on.
    EXPECT_FALSE(enabled(g->button("email")));
    EXPECT_FALSE(visible(g->cancel_button()));
    EXPECT_EQ(g->status(), "Login ainda nao configurado ou servidor indisponivel.");
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(settings->get_value("account_linked", false).toBool());
    app->queue_free();
    app = nullptr;
    step();
  }
}

// A welcome closes the gate only when its profile lists a provider; the first one, with an empty
// list, must leave it open.
TEST_F(Gate, AWelcomeOfALinkedAccountClosesTheGateOnce) {
  serve_providers({{"google", true}});
  AuthGate* g = open_gate();
  ASSERT_TRUE(g);
  update.available = true;  // offered by the entry that follows the gate
  server(welcome_msg(QJsonObject{{"login_providers", QJsonArray{}}}));
  frame();
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(gate(), g);
  server(welcome_msg(QJsonObject{{"login_providers", QJsonArray{"google"}}}));
  // Sent twice before a frame runs: the second must neither close the gate again nor offer the
  // update card twice.
  server(welcome_msg(QJsonObject{{"login_providers", QJsonArray{"google"}}}));
  frame();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(gate(), nullptr);
  EXPECT_TRUE(settings->get_value("account_linked", false).toBool());
  // The entry followed the close: the update card was offered.
  EXPECT_EQ(analytics.names.count("app_update_card"), 1);
}

TEST_F(Gate, TheLaunchScreenLeadsToTheGateAndTheGateToTheEntry) {
  // Set before the start, so the card would appear at once if the entry did not wait for the gate.
  update.available = true;
  start_with_launch_screen();
  frames_for(4);
  EXPECT_FALSE(app->startup());
  AuthGate* g = gate();
  ASSERT_TRUE(g) << "an unlinked guest meets the gate";
  EXPECT_TRUE(app->entry_busy());
  EXPECT_FALSE(analytics.names.contains("app_update_card"));
  // A screen opened meanwhile stays below the gate; toasts stay above it.
  register_counting("x");
  app->open_screen("x");
  // The toast layer is the last child and the gate the one before it, so the new screen was
  // inserted beneath both.
  EXPECT_EQ(app->children()[app->children().size() - 2], g);
  EXPECT_EQ(app->children().back(), app->toast_layer.data());
  g->close_gate();
  // No frame is stepped after close_gate(), so the entry has to run within that call.
  EXPECT_EQ(analytics.names.count("app_update_card"), 1);

  // A linked account goes straight to the entry.
  app->queue_free();
  app = nullptr;
  step();
  settings->set_value("account_linked", true);
  // Makes the count below cover the second launch only. `props_of` is not cleared, so indexes into
  // the two lists no longer match from here on.
  analytics.names.clear();
  start_with_launch_screen();
  frames_for(4);
  EXPECT_EQ(gate(), nullptr);
  EXPECT_EQ(analytics.names.count("app_update_card"), 1);
}

// The gate and the entry are put off while a resumed match is on screen, and both follow when the
// player goes home.
TEST_F(Gate, AMatchResumedFromTheLaunchScreenIsNotCoveredUntilHome) {
  update.available = true;
  settings->set_value("resume_match_id", "m7");
  // Thirty seconds before the App's frozen clock, recent enough for the launch screen to go into
  // its resume-only mode.
  settings->set_value("resume_match_at", NOW - 30);
  start_with_launch_screen();
  ASSERT_TRUE(app->launch_screen());
  ASSERT_TRUE(app->launch_screen()->resume_only);
  go_online();
  QJsonObject resume = start_msg("online", "m7");
  // A resume is built from an ordinary start message for the same match id, with only its type
  // replaced.
  resume.insert("type", "match_resume");
  server(resume);
  frames_for(2);
  ASSERT_TRUE(match_screen());
  EXPECT_FALSE(app->startup());
  EXPECT_EQ(gate(), nullptr) << "no gate over the match while its turn clock runs";
  EXPECT_TRUE(app->entry_held());
  EXPECT_FALSE(analytics.names.contains("app_update_card"));
  EXPECT_EQ(app->top_screen(), match_screen());

  // Leaving the match releases the held entry; the gate comes first and the update card waits
  // until it closes.
  app->home();
  frame();
  EXPECT_NE(gate(), nullptr) << "the gate comes with the menu";
  EXPECT_FALSE(app->entry_held());
  gate()->close_gate();
  EXPECT_EQ(analytics.names.count("app_update_card"), 1);
  // A later home opens nothing more.
  app->home();
  frame();
  EXPECT_EQ(gate(), nullptr);
}

// The second call finds a gate already open and must not stack another; the screen opened before
// has to give way to the home menu.
TEST_F(Gate, ShowLoginGateGoesHomeAndOpensOneGate) {
  start_app();
  register_counting("x");
  app->open_screen("x");
  app->show_login_gate();
  app->show_login_gate();
  EXPECT_TRUE(app->top_is_home_menu());
  int gates = 0;
  // Counted over the App's children, because gate() returns a single pointer and would not reveal
  // a duplicate.
  for (rt::Node* c : app->children()) gates += qobject_cast<AuthGate*>(c) ? 1 : 0;
  EXPECT_EQ(gates, 1);
  EXPECT_TRUE(app->sign_in_gate_showing());
}

}  // namespace
}  // namespace zbk::test
