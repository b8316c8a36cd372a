#pragma once
// Stand-ins for the phone plugin and the phone's system. The plugin records
// each call as "name" or "name:arg,arg", and answers a call with the signals
// scripted for it, one script entry per call, emitted from the main loop as
// the phone's would be.
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include "services/android_system.h"
#include "services/zbk_login.h"

namespace zbk::testing {

class FakeZbkLogin : public ZbkLogin {
 public:
  // The signals share their names with the calls that ask for them.
  using ZbkLogin::app_update;
  using ZbkLogin::install_referrer;

  // A signal to emit: its name and its arguments.
  struct Answer {
    QString signal;
    QStringList args;
  };

  explicit FakeZbkLogin(bool install = true) : _installed(install) {
    if (install) set_instance(this);
  }
  ~FakeZbkLogin() override {
    if (_installed && instance() == this) set_instance(nullptr);
  }

  // The signals offered; all five unless the test narrows them.
  QSet<QString> offered{"install_referrer", "app_update", "login_result", "billing_event", "ad_event"};
  QString sim_country;
  QString link;  // handed over once by take_link()
  QStringList calls;

  // The next call of that name answers with these signals.
  void script(const QString& call, QList<Answer> answers) { _scripts[call].append(answers); }
  // Emits a signal from the main loop, as an unprompted plugin event.
  void emit_later(Answer a) {
    QTimer::singleShot(0, this, [this, a] { fire(a); });
  }
  // Emits at once.
  void fire(const Answer& a) {
    const auto arg = [&a](int i) { return i < a.args.size() ? a.args[i] : QString(); };
    if (a.signal == "install_referrer")
      emit install_referrer(arg(0));
    else if (a.signal == "app_update")
      emit app_update(arg(0), arg(1));
    else if (a.signal == "login_result")
      emit login_result(arg(0), arg(1), arg(2));
    else if (a.signal == "billing_event")
      emit billing_event(arg(0), arg(1));
    else if (a.signal == "ad_event")
      emit ad_event(arg(0), arg(1));
  }
  int count(const QString& call) const {
    int n = 0;
    for (const QString& c : calls)
      if (c == call || c.startsWith(call + ":")) ++n;
    return n;
  }

  bool offers(const QString& signal_name) const override { return offered.contains(signal_name); }
  QString country() override {
    _called("country", {});
    return sim_country;
  }
  void install_referrer() override { _called("install_referrer", {}); }
  void app_update(bool start) override { _called("app_update", {start ? "true" : "false"}); }
  void google(const QString& client_id) override { _called("google", {client_id}); }
  void facebook(const QString& app_id, const QString& client_token, bool web) override {
    _called("facebook", {app_id, client_token, web ? "true" : "false"});
  }
  QString take_link() override {
    _called("take_link", {});
    return std::exchange(link, QString());
  }
  void billing_start() override { _called("billing_start", {}); }
  void billing_products(const QString& ids) override { _called("billing_products", {ids}); }
  void billing_pending() override { _called("billing_pending", {}); }
  void billing_buy(const QString& product_id, const QString& account_tag) override {
    _called("billing_buy", {product_id, account_tag});
  }
  void ads_init() override { _called("ads_init", {}); }
  void ad_load(const QString& unit, const QString& player_id, const QString& ticket) override {
    _called("ad_load", {unit, player_id, ticket});
  }
  void ad_show() override { _called("ad_show", {}); }

 private:
  void _called(const QString& name, const QStringList& args) {
    calls << (args.isEmpty() ? name : name + ":" + args.join(','));
    auto it = _scripts.find(name);
    if (it == _scripts.end() || it->isEmpty()) return;
    const QList<Answer> answers = it->takeFirst();
    for (const Answer& a : answers) emit_later(a);
  }

  bool _installed;
  QHash<QString, QList<QList<Answer>>> _scripts;
};

class FakeAndroidSystem : public AndroidSystem {
 public:
  FakeAndroidSystem() { set_instance(this); }
  ~FakeAndroidSystem() override {
    if (instance() == this) set_instance(nullptr);
  }

  QString data;
  QString installer;
  int api = 34;
  QList<ExitRecord> exits;
  QByteArray trace;

  QString launch_data() override { return data; }
  QString installer_package() override { return installer; }
  int api_level() override { return api; }
  QList<ExitRecord> exit_records() override { return exits; }
  QByteArray native_trace() override { return trace; }
};

}  // namespace zbk::testing
