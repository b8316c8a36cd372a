// Account linking and sign-in on a stepped frame clock: the native road and
// its Facebook fallback, the browser road and its polling, the web build's
// page trip, the e-mail code, and the connection test.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "account_fixture.h"
#include "services/app_update.h"

namespace zbk::test {
namespace {

const QString LOGIN = "/api/client/oauth/login";
const QString LOGIN_RESULT = "/api/client/oauth/login-result";
const QString NATIVE = "/api/client/oauth/native";
const QString VERIFY = "/api/client/email/verify";
const QString START = "/api/client/email/start";

// The reply that starts a browser sign-in. The flow must send state and poll_key back unchanged in
// its polls, and the log checks look for this same poll key, so a change here has to be made in
// those expectations too.
QJsonObject login_reply(const QString& url) {
  return {{"state", "st-1"}, {"poll_key", "poll-secret-1"}, {"url", url}};
}

class AccountTest : public AccountFixture {};

// A native Facebook cancel opens a ten-minute window in which the next tap passes true as the
// plugin's last argument. Four taps walk through it: the first opens the window, the second uses
// it up, the third opens it anew, and the fourth comes 600001 ms later, just too late, so it
// passes false again.
TEST_F(AccountTest, NativeFacebookCancelOffersTheWebDialogOnTheNextTap) {
  use_plugin = true;
  serve_native_ids();
  make();
  plugin.script("facebook", {{"login_result", {"facebook", "cancel", ""}}});
  run_flow(update->social_login("facebook", sink()));
  EXPECT_EQ(reports, (QList<Report>{
                         {"A abrir a conta Facebook…", false, false},
                         {"O Facebook não respondeu? Toca outra vez para entrar pela página do Facebook.", true, false},
                     }));
  EXPECT_EQ(plugin.calls.last(), "facebook:fb-id,fb-token,false");
  // The comparison is exact, so run_flow must leave the clock where it stood when the cancel was
  // handled.
  EXPECT_EQ(update->facebook_web_until_ms(), clock.monotonic_ms() + 600000);
  EXPECT_FALSE(update->login_busy());

  // Nine minutes later the second tap asks for the web dialog; its cancel ends the fallback.
  pass_time(9 * 60 * 1000);
  reports.clear();
  plugin.script("facebook", {{"login_result", {"facebook", "cancel", ""}}});
  run_flow(update->social_login("facebook", sink()));
  EXPECT_EQ(plugin.calls.last(), "facebook:fb-id,fb-token,true");
  EXPECT_EQ(reports.last(), (Report{"Login cancelado.", true, false}));
  EXPECT_EQ(update->facebook_web_until_ms(), 0);
  // The web dialog of the second tap is still the plugin's own. Neither cancel has asked the back
  // end for a browser sign-in, unlike the plugin error in the next test, which does so at once.
  EXPECT_EQ(backend.count(LOGIN), 0);

  // Past the ten minutes a cancel gives the hint again.
  plugin.script("facebook", {{"login_result", {"facebook", "cancel", ""}}});
  run_flow(update->social_login("facebook", sink()));
  pass_time(600001);
  plugin.script("facebook", {{"login_result", {"facebook", "cancel", ""}}});
  run_flow(update->social_login("facebook", sink()));
  EXPECT_EQ(plugin.calls.last(), "facebook:fb-id,fb-token,false");
  EXPECT_EQ(plugin.count("facebook"), 4);
}

TEST_F(AccountTest, NativeErrorGoesStraightToTheBrowserInTheSameTap) {
  use_plugin = true;
  serve_native_ids();
  make();
  plugin.script("google", {{"login_result", {"google", "error", "DEVELOPER_ERROR 10"}}});
  backend.script(LOGIN, json(login_reply("https://accounts.example/start?s=1")));
  backend.script(LOGIN_RESULT, json({{"status", "pending"}}));
  // Started with run and not run_flow because the scripted result stays pending: the flow has to
  // be still polling while the checks below are made.
  update->run(update->social_login("google", sink()));
  ASSERT_TRUE(run_until([&] { return backend.count(LOGIN_RESULT) >= 1; }));
  EXPECT_TRUE(update->login_busy());
  EXPECT_EQ(texts(), (QStringList{"A abrir a conta Google…", "Confirma a tua conta no navegador e volta ao jogo..."}));
  EXPECT_EQ(plugin.calls, (QStringList{"google:g-id"}));
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened[0].toString(), "https://accounts.example/start?s=1");
  // The plugin's error text goes to the log alone; the texts checked above show the player only
  // the two ordinary messages.
  EXPECT_TRUE(logs.contains("login nativo google: DEVELOPER_ERROR 10"));
  const QJsonObject sent = body_of(backend.requests_to(LOGIN)[0]);
  EXPECT_EQ(sent.value("provider"), "google");
  EXPECT_EQ(sent.value("player_id"), ACCOUNT_PID);
  EXPECT_EQ(sent.value("token"), ACCOUNT_TOKEN);
  // return_to is empty outside the web build. The web test further down expects the page's own
  // address in this field.
  EXPECT_EQ(sent.value("return_to"), "");

  // While it runs, a second tap and an e-mail code are turned away without a request.
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports.last(), (Report{"Ja existe um pedido de login em curso.", false, false}));
  // This local refusal carries no attempts_left, which sets it apart from a code refused by the
  // back end, where the field is present.
  EXPECT_EQ(run_result(update->email_verify("r1", "123456", sink())), (QJsonObject{{"status", "error"}}));
  EXPECT_EQ(backend.count(VERIFY), 0);
  EXPECT_EQ(backend.count(LOGIN), 1);
  // The flag belongs to the flow that is still polling, so the two refused calls must not clear it
  // on their way out.
  EXPECT_TRUE(update->login_busy());

  // The new reply takes the place of the pending one, so the next poll ends the flow.
  backend.script(LOGIN_RESULT, json({{"status", "error"}}));
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }));
  EXPECT_EQ(reports.last(), (Report{"Login cancelado ou recusado pelo provedor.", true, false}));
  // Both values have travelled in request bodies by now, and neither may have been copied into a
  // log line.
  expect_quiet_logs({ACCOUNT_TOKEN, "poll-secret-1"});
}

TEST_F(AccountTest, NativeSignInLinksAndAdoptsThePhotoOnlyWithoutAChosenAvatar) {
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "avatar chosen" : "no avatar chosen");
    // Both passes share one test body, so the fixture is taken down and set up by hand. Otherwise
    // the settings, request counts and sockets of the first pass would carry over into the second;
    // reports is emptied separately.
    TearDown();
    SetUp();
    reports.clear();
    // Each pass has its own photo name, so a value left over from the other pass could not decide
    // the comparison of skin_photo below.
    const QString photo = chosen ? "ef34.png:100" : "ab12.png:100";
    use_plugin = true;
    serve_native_ids();
    welcome_profile = QJsonObject{{"avatar_choice", chosen}};
    make();
    plugin.script("google", {{"login_result", {"google", "ok", "google-id-token-xyz"}}});
    backend.script(NATIVE, json({{"status", "ok"}, {"ticket", "ticket-abc"}, {"photo", photo}}));
    run_flow(update->social_login("google", sink()));
    EXPECT_EQ(reports, (QList<Report>{{"A abrir a conta Google…", false, false},
                                      {"A confirmar a conta…", false, false},
                                      {"Conta ligada ao jogo.", true, true}}));
    const QJsonObject sent = body_of(backend.requests_to(NATIVE).at(0));
    EXPECT_EQ(sent.value("id_token"), "google-id-token-xyz");
    // Google's proof travels as id_token, and the access_token key has to be absent, not merely
    // empty.
    EXPECT_FALSE(sent.contains("access_token"));
    EXPECT_TRUE(update->last_login_ok());
    // The ticket serves one connection. The next check finds it in the first message of the newest
    // socket, and by then the stored copy must be gone so that a later reconnection does not
    // present it again.
    EXPECT_TRUE(net->social_ticket.isEmpty());
    EXPECT_EQ(conn_sockets.last().sent.first().value("social_ticket"), "ticket-abc");
    // Compares two booleans: the photo is taken over exactly when no avatar had been chosen. With
    // chosen true the setting must differ from ef34.png:100, and no profile goes out either.
    EXPECT_EQ(settings->get_value("skin_photo").toString() == photo, !chosen);
    EXPECT_EQ(profiles_sent(), chosen ? 0 : 1);
    expect_quiet_logs({"google-id-token-xyz", "ticket-abc", ACCOUNT_TOKEN});
  }
}

TEST_F(AccountTest, NativeRepliesThatAreNotASuccess) {
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
    QString text;
  };
  FakeBackend::Reply reset = json({});
  reset.reset = true;
  // The server error row has a body that would otherwise succeed, status ok with a ticket, so its
  // HTTP 500 alone must make it fail. The rows share one text because the player is told the same
  // whatever went wrong.
  const QList<Case> cases{
      {"refused", json({{"status", "error"}}), "Nao foi possivel confirmar a conta. Tenta novamente."},
      {"server error", json({{"status", "ok"}, {"ticket", "t"}}, 500),
       "Nao foi possivel confirmar a conta. Tenta novamente."},
      {"not an object", FakeBackend::Reply::text("[1]"), "Nao foi possivel confirmar a conta. Tenta novamente."},
      {"no reply", reset, "Nao foi possivel confirmar a conta. Tenta novamente."},
  };
  use_plugin = true;
  serve_native_ids();
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    backend.script(NATIVE, c.reply);
    plugin.script("google", {{"login_result", {"google", "ok", "tok"}}});
    run_flow(update->social_login("google", sink()));
    EXPECT_EQ(reports.last(), (Report{c.text, true, false}));
    // The rows run on one fixture, so each must leave the flag clear; a sign-in still marked busy
    // would turn the next row away with a different text.
    EXPECT_FALSE(update->login_busy());
  }
}

TEST_F(AccountTest, NativeWaitEndsAfterFiveMinutes) {
  use_plugin = true;
  serve_native_ids();
  make();
  update->run(update->social_login("google", sink()));
  // An answer for another provider is not this sign-in's.
  plugin.emit_later({"login_result", {"facebook", "ok", "x"}});
  // Frames of a whole second cover the five minutes in about 300 steps. The upper bound of 303 s
  // below leaves a few frames for the work around the wait itself.
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }, 1.0));
  EXPECT_EQ(reports.last(), (Report{"O pedido de login expirou.", true, false}));
  EXPECT_GE(scheduler.clock().now(), 300.0);
  EXPECT_LT(scheduler.clock().now(), 303.0);
}

TEST_F(AccountTest, WithoutNativeIdsTheBrowserIsUsed) {
  use_plugin = true;
  // The list arrives but names no native ids. The plugin is present all the same, so it is the
  // lack of ids that must send the sign-in to the browser without a call to the plugin.
  backend.script("/api/client/oauth/result", json({{"native", QJsonObject{}}, {"providers", QJsonObject{}}}));
  backend.script(LOGIN, json(login_reply("https://accounts.example/a")));
  backend.script(LOGIN_RESULT, json({{"status", "error"}}));
  make();
  run_flow(update->social_login("google", sink()));
  EXPECT_TRUE(plugin.calls.isEmpty());
  EXPECT_EQ(backend.count(LOGIN), 1);
}

TEST_F(AccountTest, OnlyHttpsAddressesAreOpened) {
  struct Case {
    QString url;
    bool opened;
  };
  // The two http rows with a host differ only in that host: accounts.example is refused and the
  // loopback address is opened. The other refused rows cover a local file, a script, the game's
  // own scheme and an empty string.
  const QList<Case> cases{
      {"file:///etc/passwd", false},
      {"javascript:x", false},
      {"zembrik://login", false},
      {"http://accounts.example/start", false},
      {"", false},
      {"http://127.0.0.1:9/start", true},  // a development build's own back end
      {"https://accounts.example/start", true},
  };
  make();
  // An address that is opened goes on to polling; this reply ends that flow at its first result,
  // so each row can run to completion.
  backend.script(LOGIN_RESULT, json({{"status", "error"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    reports.clear();
    opener.opened.clear();
    backend.script(LOGIN, json(login_reply(c.url)));
    run_flow(update->social_login("google", sink()));
    EXPECT_EQ(opener.opened.size(), c.opened ? 1 : 0);
    if (!c.opened) {
      // The whole list is compared, so a refused address may not first tell the player to confirm
      // the account in the browser.
      EXPECT_EQ(reports, (QList<Report>{{"Nao foi possivel iniciar o login.", true, false}}));
    }
  }
}

TEST_F(AccountTest, BrowserSignInStartFailures) {
  make();
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
  };
  // Each reply lacks one thing the start needs: the poll key, the 200 status or a JSON object. The
  // second body is complete, so only its 503 can stop it, and the page must stay unopened in all
  // three.
  const QList<Case> cases{
      {"no poll key", json({{"state", "s"}, {"url", "https://a.example"}})},
      {"not 200", json(login_reply("https://a.example"), 503)},
      {"not an object", FakeBackend::Reply::text("nope")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    backend.script(LOGIN, c.reply);
    run_flow(update->social_login("google", sink()));
    EXPECT_EQ(reports, (QList<Report>{{"Login ainda nao configurado ou servidor indisponivel.", true, false}}));
    EXPECT_TRUE(opener.opened.isEmpty());
  }
  // No content base: the request cannot start.
  settings->set_value("content_url", "");
  settings->set_value("server_url", "nowhere");
  reports.clear();
  run_flow(update->social_login("google", sink()));
  // A request that cannot be made has its own text, different from the one above for a server that
  // answered badly.
  EXPECT_EQ(reports, (QList<Report>{{"Nao foi possivel iniciar o login.", true, false}}));
}

TEST_F(AccountTest, PollingExpiresAfterThreeMinutes) {
  make();
  backend.script(LOGIN, json(login_reply("https://accounts.example/a")));
  backend.script(LOGIN_RESULT, json({{"status", "pending"}}));
  update->run(update->social_login("google", sink()));
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }, 0.25));
  EXPECT_EQ(reports.last(), (Report{"O pedido de login expirou.", true, false}));
  EXPECT_GE(scheduler.clock().now(), 180.0);
  // A poll every 2 s, each on its own request.
  EXPECT_GE(backend.count(LOGIN_RESULT), 80);
  // One poll every 2 s over 180 s makes 90, the upper limit. The lower limit of 80 leaves room for
  // the frames that each reply takes to arrive.
  EXPECT_LE(backend.count(LOGIN_RESULT), 90);
  const QJsonObject poll = body_of(backend.requests_to(LOGIN_RESULT)[0]);
  EXPECT_EQ(poll, (QJsonObject{{"state", "st-1"}, {"poll_key", "poll-secret-1"}}));
}

TEST_F(AccountTest, CancelAndAClosedScreenStopThePolling) {
  make();
  backend.script(LOGIN, json(login_reply("https://accounts.example/a")));
  backend.script(LOGIN_RESULT, json({{"status", "pending"}}));
  update->run(update->social_login("google", sink()));
  ASSERT_TRUE(run_until([&] { return backend.count(LOGIN_RESULT) >= 2; }));
  // The flow may notice the cancel in a later frame, so the test waits for the busy flag before it
  // reads the last report.
  update->cancel_social_login();
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }));
  EXPECT_EQ(reports.last(), (Report{"Login cancelado.", true, false}));

  // The screen that asked goes away: nothing more reaches it, and busy clears.
  reports.clear();
  auto screen = std::make_unique<QObject>();
  // The sink is tied to the life of screen. Destroying that object has to silence the reports and
  // also end the polling, since a flow left running would keep the busy flag set and block the
  // next sign-in.
  update->run(update->social_login("google", sink(screen.get())));
  ASSERT_TRUE(run_until([&] { return backend.count(LOGIN_RESULT) >= 4; }));
  // Taken while the screen still exists, because the flow has already sent it its first texts;
  // only reports added after this point would be wrong.
  const int seen = static_cast<int>(reports.size());
  screen.reset();
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }));
  EXPECT_EQ(reports.size(), seen);
  // A cancel with nothing busy is forgotten.
  update->cancel_social_login();
  backend.script(LOGIN_RESULT, json({{"status", "error"}}));
  reports.clear();
  run_flow(update->social_login("google", sink()));
  // A cancel that had been kept would end this flow with "Login cancelado."; the provider's
  // refusal shows that the flow ran its normal course.
  EXPECT_EQ(reports.last(), (Report{"Login cancelado ou recusado pelo provedor.", true, false}));
}

TEST_F(AccountTest, AFailedFinishClearsTheTicketAndSignsInAsBefore) {
  make();
  // The back end will still answer ok and hand out a ticket, but the connection that presents it
  // is not accepted, so the sign-in breaks at its very last step.
  accept_tickets = false;
  backend.script(LOGIN, json(login_reply("https://accounts.example/a")));
  backend.script(LOGIN_RESULT, json({{"status", "ok"}, {"ticket", "bad-ticket"}}));
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports.last(), (Report{"Nao foi possivel ligar a conta. Tenta novamente.", true, false}));
  EXPECT_TRUE(net->social_ticket.isEmpty());
  EXPECT_FALSE(update->last_login_ok());
  // The next connection carries no ticket.
  accept_tickets = true;
  net->connect_to_server();
  ASSERT_TRUE(run_until([&] { return net->is_online(); }));
  // A first message without the key and one with an empty value both count as carrying no ticket,
  // so the check accepts either form.
  EXPECT_FALSE(conn_sockets.last().sent.first().contains("social_ticket") &&
               !conn_sockets.last().sent.first().value("social_ticket").toString().isEmpty());
  expect_quiet_logs({"bad-ticket", "poll-secret-1", ACCOUNT_TOKEN});
}

TEST_F(AccountTest, NotOnlineOrInAMatch) {
  make(false);
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports, (QList<Report>{{"Liga ao servidor e termina a partida antes de entrar na conta.", true, false}}));
  EXPECT_EQ(run_result(update->email_start("a@b.pt")),
            (QJsonObject{{"ok", false}, {"text", "Liga ao servidor e termina a partida antes de entrar na conta."}}));
  go_online();
  // Being online is not enough: an active match blocks the sign-in on its own. The count below is
  // one, so the refusal comes without any opening text.
  net->active_match_id = "m1";
  reports.clear();
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports.size(), 1);
  // Looks at requests to every path over the whole test, so neither the offline refusals, the
  // e-mail one included, nor the one during a match may have reached the back end.
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(AccountTest, EmailStartReplies) {
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
    QJsonObject result;
  };
  FakeBackend::Reply reset = json({});
  reset.reset = true;
  // Status 429 and a lost connection have texts of their own. An empty request_id under a 200 is
  // treated like a refusal, since without it the code could not be verified later. A missing
  // resend_in falls back to 60 seconds.
  const QList<Case> cases{
      {"sent",
       json({{"request_id", "r-9"}, {"resend_in", 30}}),
       {{"ok", true}, {"request_id", "r-9"}, {"resend_in", 30}}},
      {"default resend", json({{"request_id", "r-9"}}), {{"ok", true}, {"request_id", "r-9"}, {"resend_in", 60}}},
      {"too many",
       json({{"error", "rate"}}, 429),
       {{"ok", false}, {"text", "Pediste vários códigos seguidos. Espera um pouco e tenta outra vez."}}},
      {"no reply", reset, {{"ok", false}, {"text", "Sem ligação ao servidor. Tenta novamente."}}},
      {"no request id",
       json({{"request_id", ""}}),
       {{"ok", false}, {"text", "Não foi possível enviar o código. Confirma o e-mail e tenta novamente."}}},
      {"refused",
       json({}, 400),
       {{"ok", false}, {"text", "Não foi possível enviar o código. Confirma o e-mail e tenta novamente."}}},
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script(START, c.reply);
    // The blanks around the address are there on purpose: the body checked after the loop holds it
    // without them.
    EXPECT_EQ(run_result(update->email_start("  ana@example.pt ")), c.result);
  }
  const QJsonObject sent = body_of(backend.requests_to(START).back());
  EXPECT_EQ(
      sent,
      (QJsonObject{{"player_id", ACCOUNT_PID}, {"token", ACCOUNT_TOKEN}, {"email", "ana@example.pt"}, {"lang", "pt"}}));
  // The language is looked up for each request, so a change takes effect on the next code without
  // building the updater again.
  language = "en";
  run_result(update->email_start("ana@example.pt"));
  EXPECT_EQ(body_of(backend.requests_to(START).back()).value("lang"), "en");
  expect_quiet_logs({"ana@example.pt", ACCOUNT_TOKEN});
}

TEST_F(AccountTest, EmailVerifyRefusedAndAccepted) {
  make();
  backend.script(VERIFY, json({{"status", "wrong"}, {"attempts_left", 2}}));
  EXPECT_EQ(run_result(update->email_verify("r-1", "111111", sink())),
            (QJsonObject{{"status", "wrong"}, {"attempts_left", 2}}));
  // Under a 200 the back end's status and attempts_left are passed on as they are. Under any other
  // status seen here, the 410, the word "expired" is not passed on: the caller gets "error" and 0
  // attempts.
  backend.script(VERIFY, json({{"status", "expired"}}, 410));
  EXPECT_EQ(run_result(update->email_verify("r-1", "111111", sink())),
            (QJsonObject{{"status", "error"}, {"attempts_left", 0}}));
  // A refused code is told through the result alone. The sink is first used once a code has been
  // accepted and the account is being linked.
  EXPECT_TRUE(reports.isEmpty());

  backend.script(VERIFY, json({{"status", "ok"}, {"ticket", "t-mail"}}));
  // An accepted code gives a ticket just as a social sign-in does, and the result comes back only
  // as status ok, without the ticket.
  EXPECT_EQ(run_result(update->email_verify("r-1", "222222", sink())), (QJsonObject{{"status", "ok"}}));
  EXPECT_EQ(reports, (QList<Report>{{"A ligar a conta…", false, false}, {"Conta ligada ao jogo.", true, true}}));
  EXPECT_EQ(
      body_of(backend.requests_to(VERIFY).back()),
      (QJsonObject{{"player_id", ACCOUNT_PID}, {"token", ACCOUNT_TOKEN}, {"request_id", "r-1"}, {"code", "222222"}}));
  EXPECT_FALSE(update->login_busy());
}

TEST_F(AccountTest, ValidEmailForms) {
  const QList<std::pair<QString, bool>> cases{
      {"ana@example.pt", true},
      {"  ana.silva+x@mail.example.co.ao ", true},
      {"a@b.cd", true},
      {"a@b.c", false},
      {"a@b.c1", false},
      {"a@b", false},
      {"@b.pt", false},
      {"a@.pt", false},
      {"a b@c.pt", false},
      {"a@b@c.pt", false},
      {"a(b)@c.pt", false},
      {"a@c;d.pt", false},
      {"\"a\"@c.pt", false},
      {"a@c.pt.", false},
      {QString(243, 'a') + "@example.pt", true},  // 254 characters
      {QString(244, 'a') + "@example.pt", false},
  };
  for (const auto& [email, valid] : cases) EXPECT_EQ(AppUpdate::valid_email(email), valid) << email.toStdString();
}

TEST_F(AccountTest, ProvidersFillTheNativeIds) {
  make(false);
  serve_native_ids();
  const QJsonObject got = run_result(update->social_providers());
  EXPECT_EQ(got, (QJsonObject{{"google", true}, {"facebook", true}, {"email", true}}));
  EXPECT_EQ(update->native_config().value("facebook_client_token"), "fb-token");
  EXPECT_TRUE(update->email_login_enabled());
  // The list of providers comes from the same path as the photo results, asked for with the fixed
  // state "none" instead of a real one.
  EXPECT_EQ(backend.requests_to("/api/client/oauth/result")[0].query,
            (QList<std::pair<QString, QString>>{{"state", "none"}}));
  // A failed list changes nothing.
  backend.script("/api/client/oauth/result", json({}, 500));
  // The empty object tells the caller that the call failed, while the ids and the e-mail switch
  // learned from the earlier success stay in use.
  EXPECT_EQ(run_result(update->social_providers()), QJsonObject{});
  EXPECT_TRUE(update->email_login_enabled());
  EXPECT_EQ(update->native_config().value("google_client_id"), "g-id");
}

TEST_F(AccountTest, CredentialsAreNotSentOnToAnotherOriginOnRedirect) {
  FakeBackend other{&clock};
  other.script(LOGIN, json(login_reply("https://accounts.example/a")));
  // A 307 asks the client to repeat the request with the same method and body, so following it
  // would pass the player id and token on to the second back end. That one listens on its own
  // port, which makes it another origin.
  FakeBackend::Reply moved = json({}, 307);
  moved.headers.append({"Location", (other.url() + LOGIN).toUtf8()});
  make();
  backend.script(LOGIN, moved);
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(other.count(LOGIN), 0);
  EXPECT_EQ(reports.last().text, "Login ainda nao configurado ou servidor indisponivel.");
}

TEST_F(AccountTest, SocialPhotoPollsTheResult) {
  make();
  // The first answer is a 404 and the second is pending; neither may end the polling, which has to
  // go on until the third brings the photo.
  backend.script_sequence("/api/client/oauth/result", {json({}, 404), json({{"status", "pending"}}),
                                                       json({{"status", "ok"}, {"photo", "cd.png:9"}})});
  run_flow(update->social_photo("google", sink()), 0.25);
  EXPECT_EQ(reports, (QList<Report>{{"Entra na tua conta no browser e volta ao jogo…", false, false},
                                    {"Foto de perfil atualizada!", true, true}}));
  ASSERT_EQ(opener.opened.size(), 1);
  const QUrl page = opener.opened[0];
  EXPECT_EQ(page.path(), "/api/client/oauth/google/start");
  const QString state = QUrlQuery(page).queryItemValue("state");
  // Here the client makes the state itself, 32 lowercase hexadecimal digits or 128 bits, where the
  // sign-in gets its state from the back end. The same value must be in the page address and in
  // the polls, as it is all that joins the two.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(state).hasMatch()) << state.toStdString();
  EXPECT_EQ(backend.requests_to("/api/client/oauth/result").back().query,
            (QList<std::pair<QString, QString>>{{"state", state}}));
  EXPECT_EQ(settings->get_value("skin_photo").toString(), "cd.png:9");
  EXPECT_TRUE(settings->get_value("skin_choice_avatar").toBool());

  reports.clear();
  backend.script("/api/client/oauth/result", json({{"status", "error"}, {"error", "recusado"}}));
  run_flow(update->social_photo("google", sink()), 0.25);
  // The reason given by the back end is added to the message word for word.
  EXPECT_EQ(reports.last(), (Report{"Não foi possível: recusado", true, false}));
  reports.clear();
  backend.script("/api/client/oauth/result", json({{"status", "pending"}}));
  // The reply stays pending, so only the flow's own time limit can end this run; frames of half a
  // second get there in fewer steps.
  run_flow(update->social_photo("google", sink()), 0.5);
  EXPECT_EQ(reports.last(), (Report{"Tempo esgotado. Tenta outra vez.", true, false}));
}

// ---- the web build ----------------------------------------------------------

class WebAccountTest : public AccountFixture {
 protected:
  // The page is switched on before make() builds the updater, and the web flag is set on a
  // development build.
  void make_web() {
    use_page = true;
    BuildInfo b = BuildInfo::development();
    b.web = true;
    make(true, b);
  }
};

TEST_F(WebAccountTest, ThePageLeavesForTheProviderAndASecondTapReopensIt) {
  page.leaves = false;  // a blocked navigation: the page stays
  make_web();
  backend.script(LOGIN, json(login_reply("https://accounts.example/w")));
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports,
            (QList<Report>{{"A abrir a página do Google…", false, false},
                           {"A página do Google não abriu. Toca outra vez no botão para a abrir.", true, false}}));
  EXPECT_EQ(body_of(backend.requests_to(LOGIN)[0]).value("return_to"), "https://play.example/jogo/");
  ASSERT_EQ(page.navigated.size(), 1);
  EXPECT_TRUE(opener.opened.isEmpty());
  // Leaving the page ends the running program, so what resume_web_login needs must lie in the
  // page's storage: the state, the poll key, the provider and the time that decides whether the
  // record is still fresh.
  const QJsonObject pending = QJsonDocument::fromJson(page.storage.value("zbk_web_login").toUtf8()).object();
  EXPECT_EQ(pending.value("state"), "st-1");
  EXPECT_EQ(pending.value("poll_key"), "poll-secret-1");
  EXPECT_EQ(pending.value("provider"), "google");
  EXPECT_EQ(pending.value("at").toDouble(), clock.unix_time());
  // The page never left, so the flow has to free the button again; otherwise the second tap would
  // be refused as a sign-in in progress.
  EXPECT_FALSE(update->login_busy());

  // Within 240 s the same button navigates again without a new request.
  clock.advance_ms(239000);
  // With the storage emptied, the record found after the second tap can only have been written by
  // that tap, from what the updater kept in memory.
  page.storage.clear();
  reports.clear();
  run_flow(update->social_login("google", sink()));
  EXPECT_EQ(reports, (QList<Report>{{"A abrir a página do Google…", false, false}}));
  EXPECT_EQ(backend.count(LOGIN), 1);
  EXPECT_EQ(page.navigated.size(), 2);
  EXPECT_FALSE(page.storage.value("zbk_web_login").isEmpty());
  // The prepared address is good for one reopening and is then dropped.
  EXPECT_FALSE(update->has_prepared_web_login());
  EXPECT_FALSE(update->login_busy());
}

TEST_F(WebAccountTest, APendingRecordIsHonouredForTenMinutes) {
  struct Case {
    double age_s;
    bool resumed;
  };
  // The two ages lie one second on either side of the 600 s limit.
  for (const Case& c : {Case{601, false}, Case{599, true}}) {
    SCOPED_TRACE(c.age_s);
    TearDown();
    SetUp();
    toasts.clear();
    make_web();
    backend.script(LOGIN_RESULT, json({{"status", "ok"}, {"ticket", "t-web"}}));
    // The polls are compared as a difference, so requests made before the resumption do not count.
    const int before = backend.count(LOGIN_RESULT);
    page.storage.insert(
        "zbk_web_login",
        QJsonDocument(
            QJsonObject{{"state", "s"}, {"poll_key", "k"}, {"provider", "google"}, {"at", clock.unix_time() - c.age_s}})
            .toJson(QJsonDocument::Compact));
    run_flow(update->resume_web_login());
    // The record is removed whether it is honoured or too old, so it cannot be taken up a second
    // time.
    EXPECT_FALSE(page.storage.contains("zbk_web_login"));
    EXPECT_EQ(backend.count(LOGIN_RESULT) - before, c.resumed ? 1 : 0);
    if (c.resumed) {
      // After the page trip there is no screen left that asked for the sign-in, so the messages
      // appear as toasts, with a colour in place of the report's flags.
      EXPECT_EQ(toasts, (QList<QPair<QString, QString>>{{"A confirmar a conta Google…", "gold"},
                                                        {"Conta ligada ao jogo.", "green"}}));
      EXPECT_TRUE(settings->get_value("account_linked").toBool());
    } else {
      EXPECT_TRUE(toasts.isEmpty());
    }
  }
}

TEST_F(WebAccountTest, TheFirstFrameResumesASignInThatLeftThePage) {
  page.storage.insert(
      "zbk_web_login",
      QJsonDocument(
          QJsonObject{{"state", "s"}, {"poll_key", "k"}, {"provider", "google"}, {"at", clock.unix_time() - 30}})
          .toJson(QJsonDocument::Compact));
  backend.script(LOGIN_RESULT, json({{"status", "error"}}));
  // The record is stored before the updater exists, as it would be after coming back from the
  // provider, and nothing here calls resume_web_login: the ticks alone must find it.
  make_web();
  update->tick(0.016);
  update->tick(0.016);
  // Waits for a toast and for the end of the flow together, because the toast about confirming the
  // account already appears while the flow is busy.
  ASSERT_TRUE(run_until([&] { return !toasts.isEmpty() && !update->login_busy(); }));
  EXPECT_EQ(backend.count(LOGIN_RESULT), 1);
  EXPECT_EQ(toasts.last(), (QPair<QString, QString>{"Login cancelado ou recusado pelo provedor.", "red"}));
}

TEST_F(WebAccountTest, ResumptionGivesUpAfterThirtyAttempts) {
  make_web();
  page.storage.insert(
      "zbk_web_login",
      QJsonDocument(QJsonObject{{"state", "s"}, {"poll_key", "k"}, {"provider", "facebook"}, {"at", clock.unix_time()}})
          .toJson(QJsonDocument::Compact));
  backend.script(LOGIN_RESULT, json({{"status", "pending"}}));
  run_flow(update->resume_web_login(), 0.25);
  // This limit is a number of requests, not a length of time: a reply that stays pending is asked
  // for exactly 30 times.
  EXPECT_EQ(backend.count(LOGIN_RESULT), 30);
  EXPECT_EQ(toasts.last(), (QPair<QString, QString>{"O pedido de login expirou. Tenta outra vez.", "red"}));
  EXPECT_FALSE(update->login_busy());
  // A record that is not an object is dropped.
  page.storage.insert("zbk_web_login", "[1]");
  run_flow(update->resume_web_login());
  EXPECT_FALSE(page.storage.contains("zbk_web_login"));
  // The count is still 30, so the broken record was dropped without a request.
  EXPECT_EQ(backend.count(LOGIN_RESULT), 30);
}

// ---- the connection test -----------------------------------------------------

class ConnectionTestTest : public AccountFixture {
 protected:
  // Runs one connection test to its end and returns its lines in the order reported, each with its
  // ok flag. dt is the step of each frame, so the 12 s limits pass on the stepped clock and not in
  // real time.
  QList<std::pair<QString, bool>> run_test(double dt = 0.1) {
    QList<std::pair<QString, bool>> lines;
    bool ended = false;
    update->run(update->connection_test([&lines](const QString& t, bool ok) {
      lines.append({t, ok});
    }),
                [&ended] { ended = true; });
    EXPECT_TRUE(run_until([&] { return ended; }, dt));
    return lines;
  }
};

TEST_F(ConnectionTestTest, TheDefaultServerAddsTheFallbackLine) {
  make(false);
  backend.script("/api/client/app", json({{"version", "1"}}));
  // Compared again at the end: the connection test must open its own sockets and leave the
  // client's connection alone.
  const int client_sockets = conn_sockets.count();

  settings->set_value("server_url", Settings::DEFAULT_SERVER_URL);
  settings->set_value("content_url", backend.url());
  auto lines = run_test();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0],
            (std::pair<QString, bool>{QString("Servidor configurado: ") + Settings::DEFAULT_SERVER_URL, true}));
  EXPECT_TRUE(lines[1].first.startsWith("Conteúdo (HTTPS " + backend.url().mid(7) + "): OK "))
      << lines[1].first.toStdString();
  EXPECT_TRUE(lines[1].second);
  EXPECT_EQ(test_sockets.urls, (QStringList{Settings::DEFAULT_SERVER_URL, Settings::FALLBACK_SERVER_URL}));
  EXPECT_EQ(lines[2].first,
            "Jogo " + QString(Settings::DEFAULT_SERVER_URL).mid(6).section('/', 0, 0) + ": sem resposta em 12 s");
  EXPECT_FALSE(lines[3].second);

  test_sockets.urls.clear();
  settings->set_value("server_url", "ws://127.0.0.1:7/ws");
  lines = run_test();
  // With another server address the line for the fallback server is left out: 4 lines become 3.
  EXPECT_EQ(lines.size(), 3);
  EXPECT_EQ(test_sockets.urls, (QStringList{"ws://127.0.0.1:7/ws"}));
  EXPECT_EQ(conn_sockets.count(), client_sockets);
  EXPECT_TRUE(logs.contains("NET test ws://127.0.0.1:7/ws -> sem resposta em 12 s"));
}

TEST_F(ConnectionTestTest, GameLinesOpenPingAndClose) {
  make(false);
  settings->set_value("content_url", "");
  settings->set_value("server_url", "nowhere");
  // Opens on the third frame.
  int frames = 0;
  QList<std::pair<QString, bool>> lines;
  bool ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  ASSERT_TRUE(run_until([&] {
    // The sockets are opened by hand from within the wait, so the flow is already running when
    // they connect. What follows the bracket in the resulting line is not compared.
    if (++frames == 3)
      for (auto& l : test_sockets.lines) l->open();
    return ended;
  }));
  ASSERT_EQ(lines.size(), 2);  // no content base: no content line
  EXPECT_TRUE(lines[1].first.startsWith("Jogo nowhere: LIGA (")) << lines[1].first.toStdString();
  EXPECT_TRUE(lines[1].second);
  // A socket that opens is sent a single ping and is then let go, so the test leaves no connection
  // behind.
  EXPECT_EQ(test_sockets.lines.back()->sent, (QList<QJsonObject>{{{"type", "ping"}, {"t", 0}}}));
  EXPECT_FALSE(test_sockets.lines.back()->alive);

  // A socket that closes, and one the factory refuses.
  lines.clear();
  ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  // back() must already be the socket of this run, not the one of the run before. With no content
  // base there is no content request to wait for first.
  test_sockets.lines.back()->close(1008, "invalid session");
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_EQ(lines[1].first, "Jogo nowhere: fechou (código 1008 invalid session)");
  test_sockets.refuse = true;
  lines.clear();
  ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_EQ(lines[1], (std::pair<QString, bool>{"Jogo nowhere: erro ao abrir (7)", false}));
}

TEST_F(ConnectionTestTest, ContentFailureTexts) {
  make(false);
  settings->set_value("server_url", "ws://127.0.0.1:7/ws");
  // Refusing the game sockets ends their lines quickly, so the rows differ only in the content
  // line.
  test_sockets.refuse = true;
  FakeBackend::Reply reset = json({});
  reset.reset = true;
  FakeBackend::Reply stall = json({});
  stall.stall = true;
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
    QString text;
  };
  for (const Case& c : QList<Case>{{"status", json({}, 503), "resposta HTTP 503"},
                                   {"closed", reset, "sem resposta"},
                                   {"stalled", stall, "sem resposta (timeout)"}}) {
    SCOPED_TRACE(c.name);
    backend.script("/api/client/app", c.reply);
    QList<std::pair<QString, bool>> lines;
    bool ended = false;
    update->run(update->connection_test([&lines](const QString& t, bool ok) {
      lines.append({t, ok});
    }),
                [&ended] { ended = true; });
    ASSERT_TRUE(run_until([&] {
      // The clock may jump only after the stalled request has arrived and while the server line is
      // still the only one; an earlier jump would not count against the request's time limit. Once
      // the content line is out the condition is false, so the jumps stop.
      if (c.reply.stall && backend.count("/api/client/app") > 0 && lines.size() == 1) clock.advance_ms(13000);
      return ended;
    }));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], (std::pair<QString, bool>{"Conteúdo (HTTPS " + backend.url().mid(7) + "): " + c.text, false}));
  }
  // Nobody listens on the port.
  quint16 dead = 0;
  {
    // Opening a back end and letting it go again yields a port that was in use a moment ago and
    // now has no listener, so the connection is refused at once. That has its own text, apart from
    // a server that accepts and stays silent.
    FakeBackend gone;
    dead = gone.port();
  }
  settings->set_value("content_url", QString("http://127.0.0.1:%1").arg(dead));
  QList<std::pair<QString, bool>> lines;
  bool ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_EQ(lines[1].first, QString("Conteúdo (HTTPS 127.0.0.1:%1): não consegue ligar").arg(dead));
  const QString version = net->app_version();
  EXPECT_EQ(backend.requests_to("/api/client/app")[0].query, (QList<std::pair<QString, QString>>{{"v", version}}));
}

}  // namespace
}  // namespace zbk::test
