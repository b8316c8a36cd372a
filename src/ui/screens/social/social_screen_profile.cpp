// The player profile dialog: a head from what the opener knew, then the
// server's card of that player.
#include <QPointer>
#include <algorithm>
#include <vector>

#include "core/countries.h"
#include "core/economy_rules_config.h"
#include "kit/dialogs.h"
#include "kit/friend_button.h"
#include "kit/icons.h"
#include "kit/public_id.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "ui/screens/social/social_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

// The portrait at the head of the dialog.
class ProfileAvatar : public rt::Control {
 public:
  // `avatar` is the number of the picture and `skins` the player's cosmetic record, empty when the
  // opener knew none. Both are fixed at construction; the server's card, when it arrives, does not
  // change the portrait.
  ProfileAvatar(int avatar, QJsonObject skins) : _avatar(avatar), _skins(std::move(skins)) {
    set_name(QStringLiteral("ProfileAvatar"));
    set_custom_minimum_size(QSizeF(120, 120));
    set_mouse_filter(MouseFilter::IGNORE);
  }
  QString kind() const override { return QStringLiteral("ProfileAvatar"); }

 protected:
  void enter_tree() override {
    rt::Control::enter_tree();
    // The skin data and the downloaded pictures can arrive after the first drawing, so both
    // services ask for a redraw. Entering the tree may happen more than once, and the unique
    // connection keeps a second entry from connecting twice.
    if (CosmeticsManager* c = CosmeticsManager::instance())
      connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
    if (RemoteContent* rc = RemoteContent::instance())
      connect(rc, &RemoteContent::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  }
  void draw(rt::Canvas& canvas) override {
    // The shorter side sets the radius, so the portrait stays round in any box: at the minimum of
    // 120 x 120 it is 43.2.
    const double side = std::min(size().width(), size().height());
    ui::Icons::draw_player_avatar(*this, canvas, _avatar, QPointF(size().width() / 2, size().height() / 2), side * 0.36,
                                  Qt::transparent, _skins);
  }

 private:
  int _avatar = 0;
  QJsonObject _skins;
};

// The open profile dialogs, oldest first: one refusal is toasted once, by the newest.
std::vector<QPointer<rt::Control>>& open_dialogs() {
  // One list for the whole process. Each call first drops the dialogs already gone or waiting for
  // deletion, so callers meet only live entries and need no null check.
  static std::vector<QPointer<rt::Control>> dialogs;
  dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                               [](const QPointer<rt::Control>& d) { return !d || d->is_queued_for_deletion(); }),
                dialogs.end());
  return dialogs;
}

bool newest_shown(const rt::Control* dim) {
  // Walks from the newest dialog back and stops at the first one visible. Only that one gets true,
  // so with two dialogs open a single refusal yields a single toast; a hidden dialog on top is
  // passed over.
  for (auto it = open_dialogs().rbegin(); it != open_dialogs().rend(); ++it) {
    if ((*it)->is_visible_in_tree()) return *it == dim;
  }
  return false;
}

PlayerConnection* connection_near(rt::Node* parent) {
  // Starts at `parent` itself and climbs to the root. A screen without a connection of its own
  // does not end the search.
  for (rt::Node* n = parent; n; n = n->parent()) {
    if (auto* s = qobject_cast<ui::Screen*>(n); s && s->services.connection) return s->services.connection;
  }
  return NetworkManager::instance();
}

std::unique_ptr<rt::BoxContainer> stat_row(const QString& label, const QString& value) {
  auto row = UIKit::hbox(12);
  // The label takes all the spare width, which pushes the value to the right edge of the row.
  auto l = UIKit::label(label, 24, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  l->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  row->add_child(std::move(l));
  row->add_child(UIKit::label(value, 26, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::RIGHT));
  return row;
}

}  // namespace

// The dialog is complete and on screen before the server is asked; the reply only fills in the
// stats, the id and the add-friend button. Returns null without a parent. Without any connection
// the dialog still opens and closes, but keeps its loading line.
rt::Control* SocialScreen::open_profile(rt::Node* parent, const QJsonObject& f, PlayerConnection* connection) {
  if (!parent) return nullptr;
  PlayerConnection* net = connection ? connection : connection_near(parent);
  const QString player_id = f.value(field::PLAYER_ID).toString();
  // 1. The dialog, titled with the name as written.
  rt::Control* dim = ui::Dialogs::modal(parent, f.value(field::NICKNAME).toString(), true);
  dim->set_name(QStringLiteral("ProfileDialog"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  // The first child of the body is the title label. It holds a player's name, which must not pass
  // through the translation.
  if (auto* title = qobject_cast<rt::Label*>(body->child(0))) title->set_auto_translate(false);
  // The head: the portrait, the country, the id line and the add-friend button (hidden for now).
  auto head = UIKit::hbox(16);
  // A record without skins, or with something other than an object there, gives an empty object.
  const QJsonValue skins = f.value(field::SKINS);
  head->add_child(std::make_unique<ProfileAvatar>(f.value(field::AVATAR).toInt(0),
                                                  skins.isObject() ? skins.toObject() : QJsonObject()));
  auto info = UIKit::vbox(6);
  info->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  info->set_size_flags_vertical(rt::Control::SIZE_SHRINK_CENTER);
  const QString country = f.value(field::COUNTRY).toString();
  if (!country.isEmpty())
    info->add_child(UIKit::label(Countries::name_of(country), 24, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT));
  auto id_row = UIKit::hbox(10);
  auto id_label = UIKit::label(QStringLiteral("ID: …"), 24, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
  id_label->set_name(QStringLiteral("ProfileId"));
  id_label->set_auto_translate(false);
  id_label->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // The parts that the reply changes are held by QPointer: the listener below runs later, when any
  // of them may already be deleted.
  QPointer<rt::Label> id_line = id_row->add_child(std::move(id_label));
  QPointer<rt::BoxContainer> id_box = info->add_child(std::move(id_row));
  head->add_child(std::move(info));
  auto add = ui::FriendButton::make(player_id, net);
  add->set_size_flags_vertical(rt::Control::SIZE_SHRINK_CENTER);
  // The button stays hidden until the reply has shown that the player exists and is not the one
  // looking.
  add->hide();
  QPointer<ui::IconButton> add_button = head->add_child(std::move(add));
  body->add_child(std::move(head));
  auto loading = UIKit::label(QString::fromUtf8(LOADING_TEXT), 24, UIKit::MUTED);
  loading->set_name(QStringLiteral("ProfileLoading"));
  QPointer<rt::Label> loading_line = body->add_child(std::move(loading));
  auto stats_box = UIKit::vbox(8);
  stats_box->set_name(QStringLiteral("ProfileStats"));
  QPointer<rt::BoxContainer> stats = body->add_child(std::move(stats_box));
  auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::PANEL_LIGHT, 64, 22);
  // `dim` is also the context object of the connection, so the captured pointer cannot be used
  // after the dialog is destroyed.
  QObject::connect(close.get(), &rt::BaseButton::pressed, dim, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(close));
  ui::Dialogs::fit(dim);
  // Registered ahead of the listener, since newest_shown looks the dialog up here when a refusal
  // arrives.
  open_dialogs().push_back(dim);
  if (!net) return dim;

  // 2. Replies for this player only, for as long as the dialog lives (its
  // connection goes with it).
  const QString own_id = net->account_id();
  // The player's own account id and public number are both read once, at opening. A profile can be
  // opened by either of them, so the check for one's own card needs both.
  const QString own_public = net->player_profile().value(field::PUBLIC_ID).toString();
  net->listen(dim, [=](const QJsonObject& m) {
    const QString type = m.value(field::TYPE).toString();
    // The refusal is not matched to a player here, so every open dialog receives it and
    // newest_shown picks the one that speaks.
    if (type == msg::ERROR) {
      // A refused friend request; over the friends screen that screen says it.
      if (!is_request_refusal(m.value(field::CODE).toString()) || !newest_shown(dim)) return;
      App* shell = dynamic_cast<App*>(net->shell());
      // Without an App shell there is nowhere to toast, and with the friends screen on top this
      // dialog stays silent.
      if (!shell || qobject_cast<SocialScreen*>(shell->top_screen())) return;
      shell->toast(refusal_text(m), UIKit::RED);
      return;
    }
    if (type != msg::PLAYER_INFO) return;
    const QString id = m.value(field::PLAYER_ID).toString();
    const QString public_id = m.value(field::PUBLIC_ID).toString();
    // `player_id` may be an account id or a public number, so a match with either field of the
    // reply is enough. A dialog opened without an id accepts no reply.
    if (player_id.isEmpty() || (id != player_id && public_id != player_id)) return;
    // 4. The card.
    if (loading_line) loading_line->queue_free();
    // An unknown player gets one line in place of the stats; the id line keeps its dots and the
    // add-friend button stays hidden.
    if (!m.value(field::FOUND).toBool()) {
      if (stats) stats->add_child(UIKit::label(QString::fromUtf8(UNAVAILABLE_TEXT), 24, UIKit::MUTED));
      return;
    }
    if (!public_id.isEmpty() && id_line && id_box) {
      id_line->set_text(QStringLiteral("ID: ") + public_id);
      id_box->add_child(ui::PublicId::copy_button(public_id, net));
    }
    // Each own id is compared only when it is known, otherwise two empty strings would count as a
    // match. If the dialog was opened by public number, the account id in the reply still reveals
    // the player's own card.
    const bool self = (!own_id.isEmpty() && (player_id == own_id || id == own_id)) ||
                      (!own_public.isEmpty() && (player_id == own_public || public_id == own_public));
    // The button takes its state from the same reply, so it is shown and set together.
    if (add_button && !self) {
      add_button->show();
      ui::FriendButton::apply(add_button, m);
    }
    if (!stats) return;
    // Missing stats give an empty object, and the rows then fall back to zero; a missing level
    // reads 1.
    const QJsonObject s = m.value(field::STATS).toObject();
    stats->add_child(stat_row(QStringLiteral("Nível"), QString::number(m.value(field::LEVEL).toInteger(1))));
    stats->add_child(stat_row(QStringLiteral("Moedas"),
                              EconomyRulesConfig::full_coins(s.value(QStringLiteral("coins")).toInteger(0))));
    stats->add_child(
        stat_row(QStringLiteral("Jogos vencidos"), QStringLiteral("%1 de %2")
                                                       .arg(s.value(QStringLiteral("wins")).toInteger(0))
                                                       .arg(s.value(QStringLiteral("matches")).toInteger(0))));
    stats->add_child(
        stat_row(QStringLiteral("Capturas"), QString::number(s.value(QStringLiteral("kills")).toInteger(0))));
  });
  // 3. The question.
  net->send(protocol::PlayerInfoRequest{player_id}.to_json());
  // The listener was registered before the question was sent, so even a reply delivered at once
  // finds it in place.
  return dim;
}

}  // namespace zbk
