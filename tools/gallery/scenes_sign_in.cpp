// Scenes of the sign-in road: the gate over the home menu online (Google and
// e-mail offered) and offline after its 15 s of waiting, and the e-mail
// dialog's second step above the gate with its resend countdown running.
#include <QJsonObject>
#include <memory>

#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/settings.h"
#include "ui/shell/app.h"
#include "ui/shell/auth_gate.h"
#include "ui/shell/email_login_dialog.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

constexpr double NOW = 1767225600.0;

App* add_app(SceneTree& tree) {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("account_linked", false);
  AppOptions o;
  o.settings = &s;
  o.headless = true;
  o.now = [] { return NOW; };
  o.log = [](const QString&) {};
  return tree.root()->add_child(std::make_unique<App>(o));
}

void steps(SceneTree& tree, int frames, double dt = 1.0 / 60.0) {
  for (int i = 0; i < frames; ++i) tree.step(dt);
}

// A gate on the App that the scene feeds with a known answer (no back end).
AuthGate* add_gate(App* app) {
  AuthGateOptions o;
  o.settings = app->settings();
  o.dialog_parent = app;
  return app->add_child(std::make_unique<AuthGate>(o));
}

void build_gate_online(SceneTree& tree) {
  App* app = add_app(tree);
  AuthGate* gate = add_gate(app);
  gate->apply_providers({{"google", true}, {"facebook", false}, {"email", true}}, true);
  steps(tree, 30);
}

void build_gate_offline(SceneTree& tree) {
  App* app = add_app(tree);
  // No connection: the gate's own 30 checks run out.
  app->show_login_gate();
  steps(tree, AuthGate::PROVIDER_CHECKS + 2, AuthGate::CHECK_EVERY_S);
  steps(tree, 10);
}

void build_email_step2(SceneTree& tree) {
  App* app = add_app(tree);
  AuthGate* gate = add_gate(app);
  gate->apply_providers({{"google", true}, {"email", true}}, true);
  steps(tree, 5);
  EmailLoginDialogOptions eo;
  eo.settings = app->settings();
  // 19 s after the code was sent, of the 60 the back end asked to wait.
  auto clock = std::make_shared<double>(NOW);
  eo.now = [clock] { return *clock; };
  EmailLoginDialog* dialog = EmailLoginDialog::open(app, {}, gate->z_index() + 100, eo);
  dialog->show_code_step(QStringLiteral("ana.silva@exemplo.pt"), QStringLiteral("req-1"), 60);
  *clock = NOW + 19;
  dialog->code_field()->insert_text_at_caret(QStringLiteral("48"));
  steps(tree, 40);
}

}  // namespace

void register_sign_in_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"sign_in_gate", "the sign-in gate online: Google and e-mail offered", phone, build_gate_online});
  out.push_back({"sign_in_gate_offline", "the sign-in gate after 15 s without the server", phone, build_gate_offline});
  out.push_back(
      {"email_code_step2", "the e-mail code step over the gate, \"REENVIAR (41)\"", phone, build_email_step2});
}

}  // namespace zbk::gallery
