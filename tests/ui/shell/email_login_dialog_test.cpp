// The e-mail code dialog against the web back end's stand-in: the answers to
// the code request and to the code, the code field's digit rule, the resend
// countdown, the success road through the gate, and a dialog closed while a
// request is on its way.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <optional>

#include "runtime/button.h"
#include "runtime/line_edit.h"
#include "services/settings.h"
#include "kit/dialogs.h"
#include "ui/shell/sign_in_fixture.h"

namespace zbk::test {
namespace {

// Both paths are keys into the backend: they select the scripted reply, the request count and the
// stored bodies, so a spelling that differs from the client's would make the waits run out.
const QString START = QStringLiteral("/api/client/email/start");
const QString VERIFY = QStringLiteral("/api/client/email/verify");

// Each test gets a running, connected app, and the dialog reports its end through done_calls. The
// wall clock, the backend's replies and the analytics record all belong to the test.
class EmailDialog : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    start_app();
    go_online();
  }
  // The dialog's clock captures `this` and reads `wall` at each call, so a test moves the
  // countdown of a dialog already open just by assigning to `wall`.
  EmailLoginDialog* open_dialog() {
    EmailLoginDialogOptions o;
    o.settings = settings.get();
    o.update = account.get();
    o.analytics = &analytics;
    o.now = [this] { return wall; };
    EmailLoginDialog* d = EmailLoginDialog::open(
        app, [this](bool ok) { done_calls.push_back(ok); }, -1, o);
    frame();
    return d;
  }
  // Step 1 typed and sent; the request answered.
  void request(EmailLoginDialog* d, const QString& address) {
    // A failed ASSERT in here leaves this helper but not the calling test, so callers check the
    // step or the status themselves afterwards.
    d->email_field()->set_text(address);
    // Counts add up over a whole test. Reading this one before the request makes the wait below
    // look for one more, not for an earlier request.
    const int before = backend.count(START);
    d->request_code();
    // An address the client refuses never reaches the backend, so waiting for its count to rise
    // would run out and fail the test.
    if (AppUpdate::valid_email(address)) {
      ASSERT_TRUE(pump_until([&] { return backend.count(START) == before + 1; }));
    }
    ASSERT_TRUE(pump_until([&] { return !d->busy; }));
  }
  // A dialog at step 2 for "ana@exemplo.pt".
  EmailLoginDialog* at_step2(int resend_in = 60) {
    // The reply is scripted before the dialog opens, and it replaces whatever START answered
    // before, so this also works late in a test that had stalled that path.
    backend.script(START, json({{"request_id", "r-1"}, {"resend_in", resend_in}}));
    EmailLoginDialog* d = open_dialog();
    request(d, "ana@exemplo.pt");
    EXPECT_EQ(d->step(), 2);
    return d;
  }
  QJsonObject last_body(const QString& path) const {
    const auto all = backend.requests_to(path);
    // With no request sent this gives an empty object. A comparison on one of its values then
    // fails as an ordinary expectation, where back() on an empty list would be undefined.
    return all.empty() ? QJsonObject{} : QJsonDocument::fromJson(all.back().body).object();
  }
  double wall = NOW;
  // One entry for each call of the callback, holding its flag, so a double call shows as a second
  // entry.
  std::vector<bool> done_calls;
};

TEST_F(EmailDialog, RefusedCodeRequestsStayOnStepOneWithTheirText) {
  struct Case {
    QString address;
    std::optional<FakeBackend::Reply> reply;  // none: nothing may be asked
    QString status;
  };
  // The first two addresses fail the client's own check, the second for want of a dot in its
  // domain. A 429 has its own text, while a 400 gets the general one.
  const Case cases[] = {
      {"ana", std::nullopt, "Escreve um e-mail válido (nome@exemplo.pt)."},
      {"ana@exemplo", std::nullopt, "Escreve um e-mail válido (nome@exemplo.pt)."},
      {"ana@exemplo.pt", json({}, 429), "Pediste vários códigos seguidos. Espera um pouco e tenta outra vez."},
      {"ana@exemplo.pt", json({{"ok", false}}, 400),
       "Não foi possível enviar o código. Confirma o e-mail e tenta novamente."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    if (c.reply) backend.script(START, *c.reply);
    const int asked = backend.count(START);
    EmailLoginDialog* d = open_dialog();
    request(d, c.address);
    // The count stays at 0 through the two bad addresses, then goes to 1 and 2 for the two refused
    // by the server.
    EXPECT_EQ(backend.count(START), asked + (c.reply ? 1 : 0));
    EXPECT_EQ(d->status(), c.status);
    EXPECT_EQ(d->step(), 1);
    EXPECT_FALSE(d->send_button()->disabled());
    // Closing by hand lets the next case open a fresh dialog, and leaves one false in done_calls
    // for each turn of the loop.
    d->finish(false);
    frame();
  }
  // Round brackets matter here: they build four copies of false, where braces would build a list
  // of two values.
  EXPECT_EQ(done_calls, std::vector<bool>(std::size(cases), false));

  // No answer at all: the request times out.
  FakeBackend::Reply silent = json({{"request_id", "r-1"}});
  silent.stall = true;
  backend.script(START, silent);
  const int asked = backend.count(START);
  EmailLoginDialog* d = open_dialog();
  // The request() helper can't be used for this case: it waits for busy to clear, which can't
  // happen until the clock below is moved.
  d->email_field()->set_text("ana@exemplo.pt");
  d->request_code();
  ASSERT_TRUE(pump_until([&] { return backend.count(START) == asked + 1; }));
  // The manual clock jumps 26 s without real waiting. It may move only after the request has
  // arrived, so that the time counts against that request.
  clock.advance_ms(26000);
  ASSERT_TRUE(pump_until([&] { return !d->busy; }));
  EXPECT_EQ(d->status(), "Sem ligação ao servidor. Tenta novamente.");
  EXPECT_EQ(d->step(), 1);
  EXPECT_FALSE(d->send_button()->disabled());
}

TEST_F(EmailDialog, AnAcceptedRequestShowsTheCodeStepAndCountsDownTheResend) {
  backend.script(START, json({{"request_id", "r-1"}, {"resend_in", 41}}));
  EmailLoginDialog* d = open_dialog();
  request(d, "  Ana.Silva@Exemplo.PT ");
  // The blanks around the address are cut before sending but its capitals stay. The dialog keeps a
  // lower-case copy, which is the one it shows and the one a resend uses.
  EXPECT_EQ(last_body(START).value("email"), "Ana.Silva@Exemplo.PT");
  EXPECT_EQ(d->step(), 2);
  EXPECT_EQ(d->email, "ana.silva@exemplo.pt");
  EXPECT_EQ(d->request_id, "r-1");
  EXPECT_TRUE(shows_text(d->layer(),
                         "Enviámos um código para ana.silva@exemplo.pt. Pode demorar até 1 minuto: se "
                         "não aparecer, vê também a pasta Spam ou Lixo."));
  EXPECT_EQ(d->status(), "O código vale 10 minutos.");
  EXPECT_TRUE(d->code_field()->has_focus());
  EXPECT_EQ(d->resend_button()->text(), "REENVIAR (41)");
  EXPECT_TRUE(d->resend_button()->disabled());

  // The countdown follows the wall clock on its 0.5 s beat.
  wall = NOW + 40.2;
  frames_for(0.6);
  EXPECT_EQ(d->resend_button()->text(), "REENVIAR (1)");
  EXPECT_TRUE(d->resend_button()->disabled());
  wall = NOW + 41;
  frames_for(0.6);
  EXPECT_EQ(d->resend_button()->text(), "REENVIAR");
  EXPECT_FALSE(d->resend_button()->disabled());

  // Resending asks again for the kept address; an answer without resend_in waits 60 s.
  backend.script(START, json({{"request_id", "r-2"}}));
  ASSERT_TRUE(press("REENVIAR"));
  // The count includes the first request, so 2 means one resend. Without the busy check the test
  // could read the old request_id before the answer is handled.
  ASSERT_TRUE(pump_until([&] { return backend.count(START) == 2 && !d->busy; }));
  EXPECT_EQ(last_body(START).value("email"), "ana.silva@exemplo.pt");
  EXPECT_EQ(d->request_id, "r-2");
  EXPECT_EQ(d->resend_button()->text(), "REENVIAR (60)");

  // "MUDAR E-MAIL" goes back with the status cleared.
  ASSERT_TRUE(press("MUDAR E-MAIL"));
  EXPECT_EQ(d->step(), 1);
  EXPECT_EQ(d->status(), "");
  EXPECT_TRUE(d->email_field()->has_focus());
}

TEST_F(EmailDialog, TheCodeFieldKeepsDigitsAndSixConfirmAtOnce) {
  EmailLoginDialog* d = at_step2();
  // A wrong code keeps the dialog open and empties the field, so the inserts further down start
  // from an empty text each time.
  backend.script(VERIFY, json({{"status", "wrong"}, {"attempts_left", 4}}));
  rt::LineEdit* f = d->code_field();
  // A paste of spaced digits: filtered whole before the length limit, so all six stay.
  f->insert_text_at_caret("1 2 3 4 5 6");
  EXPECT_EQ(f->text(), "123456");
  EXPECT_EQ(f->caret(), 6);
  ASSERT_TRUE(pump_until([&] { return backend.count(VERIFY) == 1 && !d->busy; }));
  EXPECT_EQ(last_body(VERIFY).value("code"), "123456");
  EXPECT_EQ(last_body(VERIFY).value("request_id"), "r-1");

  // Letters and blanks never reach the text; a seventh digit is cut.
  f->insert_text_at_caret("a1b2 c3");
  EXPECT_EQ(f->text(), "123");
  // The digits 45678 join the 123 already there, and the result is cut to 123456. Reaching six
  // sends the second check without a press.
  f->insert_text_at_caret("4-5-6-7-8");
  EXPECT_EQ(f->text(), "123456");
  ASSERT_TRUE(pump_until([&] { return backend.count(VERIFY) == 2 && !d->busy; }));

  // Fewer than six: the confirm button says what a code is.
  f->insert_text_at_caret("12");
  ASSERT_TRUE(press("CONFIRMAR"));
  EXPECT_EQ(d->status(), "O código tem 6 algarismos.");
  EXPECT_EQ(backend.count(VERIFY), 2);
}

TEST_F(EmailDialog, EachAnswerToTheCodeHasItsText) {
  struct Case {
    FakeBackend::Reply reply;
    QString status;
    bool emptied;
  };
  // A missing attempts_left reads as 0. A status the dialog doesn't know is handled like a server
  // error: the general text, with the typed code kept for another try.
  const Case cases[] = {
      {json({{"status", "wrong"}, {"attempts_left", 2}}), "Código errado. Tens mais 2 tentativas.", true},
      {json({{"status", "wrong"}}), "Código errado. Tens mais 0 tentativas.", true},
      {json({{"status", "expired"}}),
       "O código expirou ou foi tentado vezes demais. Carrega em REENVIAR para receber outro.", true},
      {json({{"status", "locked"}}), "Não foi possível confirmar. Verifica a ligação e tenta novamente.", false},
      {json({}, 500), "Não foi possível confirmar. Verifica a ligação e tenta novamente.", false},
  };
  EmailLoginDialog* d = at_step2();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    backend.script(VERIFY, c.reply);
    const int asked = backend.count(VERIFY);
    // The "locked" case leaves six digits behind. Without this the next insert would meet a full
    // field.
    d->code_field()->set_text("");
    d->code_field()->insert_text_at_caret("654321");
    // Checked before any pumping: the sixth digit alone starts the request and locks the confirm
    // button at once.
    EXPECT_TRUE(d->busy);
    EXPECT_EQ(d->status(), "A confirmar o código…");
    EXPECT_TRUE(d->confirm_button()->disabled());
    ASSERT_TRUE(pump_until([&] { return backend.count(VERIFY) == asked + 1 && !d->busy; }));
    EXPECT_EQ(d->status(), c.status);
    EXPECT_EQ(d->code_field()->text(), c.emptied ? "" : "654321");
    EXPECT_FALSE(d->confirm_button()->disabled());
    EXPECT_EQ(d->step(), 2);
  }
  EXPECT_TRUE(done_calls.empty());
  EXPECT_FALSE(settings->get_value("account_linked", false).toBool());
}

TEST_F(EmailDialog, ACodeAcceptedThroughTheGateLinksTheAccountAndClosesBothOnce) {
  // The gate asks for its providers when shown, so this answer has to stand first. The e-mail
  // button is pressed only once loading has ended.
  backend.script("/api/client/oauth/result", json({{"providers", QJsonObject{{"google", true}, {"email", true}}}}));
  backend.script(START, json({{"request_id", "r-9"}, {"resend_in", 60}}));
  backend.script(VERIFY, json({{"status", "ok"}, {"ticket", "ticket-1"}}));
  app->show_login_gate();
  AuthGate* g = gate();
  ASSERT_TRUE(g);
  int closes = 0;
  QObject::connect(g, &AuthGate::closed, [&closes] { ++closes; });
  ASSERT_TRUE(pump_until([&] { return !g->loading(); }));
  ASSERT_TRUE(press("CONTINUAR COM E-MAIL"));
  EmailLoginDialog* d = email_dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->layer()->z_index(), AuthGate::DEPTH + 100);
  request(d, "ana@exemplo.pt");
  ASSERT_EQ(d->step(), 2);
  // The pointer turns null when the layer is destroyed, so the checks at the end can ask whether
  // it still lives without touching `d`, which goes with it.
  QPointer<rt::Control> layer = d->layer();
  d->code_field()->insert_text_at_caret("246810");
  ASSERT_TRUE(pump_until([&] { return d->status() == "Conta ligada ao jogo."; }));
  EXPECT_TRUE(settings->get_value("account_linked", false).toBool());
  const auto at = analytics.names.indexOf("onboarding_completed");
  // indexOf gives -1 for a missing name, so this must stop the test before the value is used as an
  // index. Names and properties share their positions.
  ASSERT_GE(at, 0);
  EXPECT_EQ(analytics.props_of[at], (QJsonObject{{"choice", "email"}}));
  // The linked welcome has already closed the gate; the dialog holds its success 0.6 s.
  frames_for(0.5);
  EXPECT_TRUE(layer);
  // That makes 0.7 s after the success, past the 0.6 s hold.
  frames_for(0.2);
  EXPECT_FALSE(layer);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(gate(), nullptr);
}

TEST_F(EmailDialog, ADialogClosedWhileARequestIsOnItsWayIgnoresTheAnswer) {
  FakeBackend::Reply stalled = json({{"request_id", "r-1"}, {"resend_in", 60}});
  stalled.stall = true;
  // Cancelled: one on_done(false), and the answer changes nothing.
  backend.script(START, stalled);
  EmailLoginDialog* d = open_dialog();
  d->email_field()->set_text("ana@exemplo.pt");
  d->request_code();
  ASSERT_TRUE(pump_until([&] { return backend.count(START) == 1; }));
  EXPECT_EQ(d->status(), "A enviar o código…");
  EXPECT_TRUE(d->send_button()->disabled());
  QPointer<EmailLoginDialog> watched(d);
  d->finish(false);
  // The second call comes before the step that frees the dialog, so the pointer is still valid. It
  // must add no second entry to done_calls.
  d->finish(false);
  step();
  EXPECT_FALSE(watched) << "the dialog went with its layer";
  backend.script(START, json({{"request_id", "r-1"}, {"resend_in", 60}}));
  backend.release();
  // The expected result is that nothing changes, so there is no condition to wait for. A fixed
  // stretch gives a late answer time to do harm.
  pump_for(0.2);
  EXPECT_EQ(done_calls, std::vector<bool>{false});

  // Freed outright while the code is checked: nothing is called at all.
  done_calls.clear();
  EmailLoginDialog* e = at_step2();
  FakeBackend::Reply slow = json({{"status", "ok"}, {"ticket", "t"}});
  slow.stall = true;
  backend.script(VERIFY, slow);
  e->code_field()->insert_text_at_caret("123456");
  ASSERT_TRUE(pump_until([&] { return backend.count(VERIFY) == 1; }));
  // Freeing the layer goes round finish(), the call that reports to the callback, so done_calls
  // has to stay empty here, unlike the cancelled case above.
  e->layer()->queue_free();
  step();
  backend.script(VERIFY, json({{"status", "wrong"}, {"attempts_left", 1}}));
  backend.release();
  pump_for(0.2);
  EXPECT_TRUE(done_calls.empty());
  EXPECT_FALSE(settings->get_value("account_linked", false).toBool());
}

}  // namespace
}  // namespace zbk::test
