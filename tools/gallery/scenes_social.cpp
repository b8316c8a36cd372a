// Scenes of the chat emoji and gifts: one face centred on dark grey for a
// close look, and every built-in face still and mid-blink on one sheet, so a
// person can check each against what it should depict. Then the shared
// social pieces: the gift picker, the country picker, and a profile-like
// screen with the own id row, a copy button, a friend button and a country
// button. Last the friends screen with requests, presences and a filter, the
// profile dialog of a friend, the referral ladder and the creator-code screen.
#include <QJsonArray>
#include <QTemporaryDir>

#include "core/chat_catalog.h"
#include "core/gift_catalog.h"
#include "kit/country_picker.h"
#include "kit/emoji_art.h"
#include "kit/friend_button.h"
#include "kit/gift_art.h"
#include "kit/gift_box.h"
#include "kit/public_id.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/canvas.h"
#include "runtime/line_edit.h"
#include "runtime/node_2d.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/referral/acquisition_screen.h"
#include "ui/screens/referral/invite_screen.h"
#include "ui/screens/social/social_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::EmojiArt;
using ui::GiftArt;
using ui::UIKit;

// A node whose picture is a function. The scenes below pass a lambda instead of declaring a class
// each; it receives the node as well as the canvas because the art helpers ask for both. Drawing
// happens after the builder has returned, so a lambda must hold its values by copy and not refer
// to the builder's locals.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Sketch&, Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(*this, c); }

 private:
  std::function<void(Sketch&, Canvas&)> _fn;
};

// The same #202020 that the scene descriptions mention.
const QColor GREY(0x20, 0x20, 0x20);

// Parameters arrive as text and are read once, here, and the [=] capture copies them into the
// drawing function. Text that is not a number becomes 0, so a mistyped r gives a radius of 0 and
// not the default of 120.
void build_emoji(SceneTree& tree) {
  const QString id = context().param("id", "laugh");
  const double r = context().param("r", "120").toDouble();
  const double t = context().param("t", "-1").toDouble();
  tree.root()->add_child(std::make_unique<Sketch>([=](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 400, 400), GREY);
    EmojiArt::draw(self, c, id, QPointF(200, 200), r, t);
  }));
}

// Two rows share the same columns: still faces centred at y = 90 and the faces at t = 3.1 at y =
// 250, with the id written below both.
void build_emoji_sheet(SceneTree& tree) {
  tree.root()->add_child(std::make_unique<Sketch>([](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 960, 400), GREY);
    int i = 0;
    for (const char* e : ChatCatalog::EMOJIS) {
      // Columns are 80 wide and centred: the first face sits at 40 and the twelfth at 40 + 11 * 80
      // = 920, which leaves 40 free on either side of the 960 sheet. A thirteenth emoji would land
      // at 1000, outside it, so a longer list needs a wider sheet here and in the registration.
      const double x = 40 + i * 80;
      const QString id = QString::fromLatin1(e);
      EmojiArt::draw(self, c, id, QPointF(x, 90), 30, -1);
      EmojiArt::draw(self, c, id, QPointF(x, 250), 30, 3.1);
      // The text is drawn from its left edge, so half its width is taken off to centre it: a 30
      // wide id in the column at 120 starts at 105. Measure with the font and size used for
      // drawing, or the label drifts off centre.
      const double w = Canvas::string_size(QFont(), id, 12).width();
      c.draw_string(QFont(), QPointF(x - w / 2, 360), id, HAlign::LEFT, -1, 12, QColor(0xb8, 0xc0, 0xd8));
      ++i;
    }
    c.draw_string(QFont(), QPointF(8, 24), "t = -1", HAlign::LEFT, -1, 14, Qt::white);
    c.draw_string(QFont(), QPointF(8, 184), "t = 3.1", HAlign::LEFT, -1, 14, Qt::white);
  }));
}

void build_gift(SceneTree& tree) {
  const QString id = context().param("id", "heart");
  const double r = context().param("r", "120").toDouble();
  tree.root()->add_child(std::make_unique<Sketch>([=](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 400, 400), GREY);
    GiftArt::draw(self, c, id, QPointF(200, 200), r);
  }));
}

void build_gifts(SceneTree& tree) {
  tree.root()->add_child(std::make_unique<Sketch>([](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 900, 260), GREY);
    int i = 0;
    for (const auto& g : GiftCatalog::LIST) {
      // Eight gifts take the centres 50 to 750, and the loading mark takes the ninth place at 850.
      // One more gift in the list would be drawn over that mark.
      const double x = 50 + i * 100;
      const QString id = QString::fromLatin1(g.id);
      GiftArt::draw(self, c, id, QPointF(x, 110), 40);
      const double w = Canvas::string_size(QFont(), id, 12).width();
      c.draw_string(QFont(), QPointF(x - w / 2, 200), id, HAlign::LEFT, -1, 12, QColor(0xb8, 0xc0, 0xd8));
      ++i;
    }
    GiftArt::_loading(self, c, QPointF(850, 110), 40);
    // Placed by hand and not measured like the labels above: it starts 30 to the left of the
    // mark's centre.
    c.draw_string(QFont(), QPointF(820, 200), "loading", HAlign::LEFT, -1, 12, QColor(0xb8, 0xc0, 0xd8));
  }));
}

// A bare screen that gives the pickers and buttons something to sit on, with no behaviour beyond
// its kind.
class SampleScreen : public ui::Screen {
 public:
  QString kind() const override { return QStringLiteral("SampleScreen"); }
};

// The tree owns the screen; the returned pointer lets the caller open a dialog over it or fill its
// body.
SampleScreen* build_profile_like(SceneTree& tree) {
  auto* screen = tree.root()->add_child(std::make_unique<SampleScreen>());
  screen->build_frame(QStringLiteral("PERFIL"));
  return screen;
}

// Half a second: a dialog's opening is over.
void settle(SceneTree& tree) {
  // Thirty frames of 1/60 s. The builders call it after opening something and again after changing
  // it, so that a change meets a screen already at rest.
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
}

void build_gift_picker(SceneTree& tree) {
  SampleScreen* screen = build_profile_like(tree);
  const qint64 balance = context().param("balance", "120").toLongLong();
  ui::GiftBox::open(screen, QStringLiteral("Marta"), balance, nullptr);
  settle(tree);
}

void build_country_picker(SceneTree& tree) {
  SampleScreen* screen = build_profile_like(tree);
  // The picker is built inside the call, and the returned control is the root under which its
  // search field is found by name.
  rt::Control* dim = ui::CountryPicker::open(screen, context().param("current", "PT"), nullptr);
  settle(tree);
  const QString search = context().param("search");
  if (!search.isEmpty()) {
    // The text goes in at the caret, as typing would put it, and not through set_text(). If no
    // field of that name and type is found, the picker is simply left unfiltered.
    if (auto* field = qobject_cast<rt::LineEdit*>(dim->find_child(QStringLiteral("country_search"))))
      field->insert_text_at_caret(search);
    settle(tree);
  }
}

void build_public_id(SceneTree& tree) {
  SampleScreen* screen = build_profile_like(tree);
  screen->section(QStringLiteral("O teu perfil"));
  screen->body->add_child(ui::PublicId::my_row(nullptr));
  screen->body->add_child(std::make_unique<ui::CountryButton>(context().param("country", "PT")));
  screen->section(QStringLiteral("Outro jogador"));
  auto row = UIKit::hbox(10);
  auto name = UIKit::label(QStringLiteral("Rui_77 · 48213377"), 26, UIKit::TEXT, std::nullopt, HAlign::LEFT);
  // The name takes the spare width of the row, which pushes the copy and friend buttons to the
  // right edge.
  name->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  row->add_child(std::move(name));
  row->add_child(ui::PublicId::copy_button(QStringLiteral("48213377"), nullptr));
  row->add_child(ui::FriendButton::make(QStringLiteral("48213377"), nullptr));
  auto sent = ui::FriendButton::make(QStringLiteral("48213378"), nullptr);
  // Marked while `sent` still owns the button, because the move on the next line leaves that
  // pointer empty. The other friend button keeps its initial look, so both states stand side by
  // side.
  ui::FriendButton::mark_sent(sent.get());
  row->add_child(std::move(sent));
  screen->body->add_child(std::move(row));
  settle(tree);
}

// --- The friends, profile and referral screens ----------------------------------

// A connection that never connects, a catalogue that holds only a reward
// inbox, and an App over them; they outlive the tree.
struct SocialWorld {
  // The members, though declared below, already exist when this body runs, which is why the
  // temporary folder can be used for the content path. Both services share the settings of
  // scene_store() with the App that is later put over them.
  SocialWorld() {
    NetworkManagerOptions no;
    no.settings = &scene_store();
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    net->player_id = QStringLiteral("P00000000000000000000000000000001");
    net->profile = {{protocol::field::PUBLIC_ID, "40918273"}};
    RemoteContentOptions ro;
    ro.folder = dir.filePath("content");
    ro.settings = &scene_store();
    ro.config = context().config;
    ro.i18n = context().i18n;
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
  }
  // Declared first so that it is destroyed last: the content object that was given a path inside
  // this folder goes away before the folder is deleted.
  QTemporaryDir dir;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<RemoteContent> content;
};

// Made on first use and kept between scenes. What a builder writes into it, such as the inbox of
// the invite screen, is still there for the next one.
SocialWorld& social_world() {
  static SocialWorld w;
  return w;
}

// Gives each scene a new App in its own tree, over the shared connection and catalogue, which the
// App receives as plain pointers.
App* social_app(SceneTree& tree) {
  SocialWorld& w = social_world();
  // Applied before the App is created, so that a screen reading the switch while it builds already
  // finds it on.
  if (context().param("referrals") == QLatin1String("1"))
    context().config->apply_override_set({{SocialScreen::REFERRALS_KEY, true}}, "gallery", "gallery", "gallery");
  AppOptions o;
  o.settings = &scene_store();
  o.net = w.net.get();
  o.headless = true;
  // A fixed clock: anything derived from the App's time comes out the same on each run.
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  o.screens.content = w.content.get();
  return tree.root()->add_child(std::make_unique<App>(o));
}

// A friend's presence is spread over two flags: both false is offline, online alone is online, and
// both true is playing, as with Carla. The keys are the protocol's own constants, so the record
// follows any renaming there.
QJsonObject friend_record(const QString& id, const QString& name, bool online, bool playing, int avatar,
                          const QString& country) {
  return {{protocol::field::PLAYER_ID, id},   {protocol::field::NICKNAME, name},
          {protocol::field::ONLINE, online},  {protocol::field::PLAYING, playing},
          {protocol::field::AVATAR, avatar},  {protocol::field::SKINS, QJsonObject{}},
          {protocol::field::COUNTRY, country}};
}

// The list comes wrapped as a protocol message, so the screen takes it through on_message() as it
// would one from the server. The lower-case "arturo" also tests the sort: by raw character codes
// "a" (97) comes after "R" (82), which would put him behind Ricardo.
QJsonObject friends_list() {
  // Five friends in the three states, named so that the sort shows against the alphabet.
  const QJsonArray friends{
      friend_record("P0a", "Ricardo", false, false, 4, "BR"), friend_record("P0b", "Mariana", true, false, 6, "PT"),
      friend_record("P0c", "Bruno", false, false, 1, "AO"), friend_record("P0d", "Carla", true, true, 2, "PT"),
      friend_record("P0e", "arturo", true, false, 9, "MZ")};
  const QJsonArray requests{friend_record("P1a", "Zé_Tó", true, false, 7, "PT"),
                            friend_record("P1b", "Inês", false, false, 3, "CV")};
  return protocol::msg::make(protocol::msg::FRIENDS_LIST,
                             {{protocol::field::FRIENDS, friends}, {protocol::field::REQUESTS, requests}});
}

// The connection never connects, so no list would arrive by itself. The screen is opened first and
// then handed the message directly. `raw` is taken before the move, since `screen` is empty
// afterwards.
SocialScreen* open_social(SceneTree& tree) {
  App* app = social_app(tree);
  auto screen = std::make_unique<SocialScreen>();
  screen->online_check = [] { return true; };
  SocialScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  raw->on_message(friends_list());
  settle(tree);
  return raw;
}

void build_social_list(SceneTree& tree) {
  SocialScreen* s = open_social(tree);
  // "ar" occurs in Ricardo, Mariana, Carla and arturo but not in Bruno, so the default filter
  // visibly drops one of the five friends. An empty filter= skips the step and leaves the full
  // list.
  const QString filter = context().param("filter", "ar");
  if (!filter.isEmpty() && s->filter_field()) s->filter_field()->set_text(filter);
  // Asked for outright, so the result does not depend on set_text() announcing the change as
  // typing would.
  s->redraw_list();
  settle(tree);
}

void build_profile_dialog(SceneTree& tree) {
  SocialScreen* s = open_social(tree);
  const QJsonObject f = friend_record("P0b", "Mariana", true, false, 6, "PT");
  // The dialog gets the shared connection, and the answer below is emitted on that same object. It
  // has to be open first, because a signal does not reach a listener that connects after it was
  // emitted.
  SocialScreen::open_profile(s, f, social_world().net.get());
  settle(tree);
  const QJsonObject stats{{"matches", 48}, {"wins", 21}, {"kills", 37}, {"coins", 1250400}};
  // The answer stands in for the server's and carries "P0b", the id of the record the dialog was
  // opened with. Keep the two equal when changing the friend.
  emit social_world().net->message(
      protocol::msg::make(protocol::msg::PLAYER_INFO, {{protocol::field::PLAYER_ID, "P0b"},
                                                       {protocol::field::FOUND, true},
                                                       {protocol::field::NICKNAME, "Mariana"},
                                                       {protocol::field::PUBLIC_ID, "27365410"},
                                                       {protocol::field::STATS, stats},
                                                       {protocol::field::LEVEL, 10},
                                                       {protocol::field::FRIEND, true},
                                                       {protocol::field::REQUESTED, false}}));
  settle(tree);
}

// One rung of the referral ladder. The coins of its reward are fixed at 0, so a step differs by
// its gems or its items: 20 gems at 3 friends, the item "frame_gold" at 5.
QJsonObject ladder_step(int at, int gems, const QJsonArray& items, const QString& state) {
  return {{"at", at}, {"reward", QJsonObject{{"coins", 0}, {"gems", gems}, {"item_ids", items}}}, {"state", state}};
}

void build_invite_screen(SceneTree& tree) {
  SocialWorld& w = social_world();
  // The ready step's reward waits in the inbox; the claimed one has left it.
  w.content->inbox = QJsonArray{QJsonObject{{"id", "invite:5"}, {"kind", "INVITE"}, {"group", ""}, {"ends_at", 0}}};
  App* app = social_app(tree);
  auto screen = std::make_unique<InviteScreen>();
  screen->online_check = [] { return true; };
  InviteScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  // These states agree with the 7 qualified friends sent below: 3 and 5 have been reached, one
  // claimed and one still to collect, while 10 has not and stays locked.
  const QJsonArray ladder{ladder_step(3, 20, {}, "claimed"), ladder_step(5, 0, {"frame_gold"}, "ready"),
                          ladder_step(10, 50, {}, "locked")};
  // Four invitees in four different states, so that one picture shows how each is presented.
  const QJsonArray friends{QJsonObject{{"name", "Marta Sousa"}, {"state", "qualified"}},
                           QJsonObject{{"name", "Rui_77"}, {"state", "playing"}},
                           QJsonObject{{"name", "Joana"}, {"state", "review"}},
                           QJsonObject{{"name", "Tiago"}, {"state", "joined"}}};
  raw->on_message(protocol::msg::make(
      protocol::msg::REFERRAL_STATUS,
      {{"enabled", true},
       {"code", "P3FA9C01B7E42"},
       {"link", "https://zembrik.example/c/P3FA9C01B7E42"},
       {"qualified", 7},
       {"rules", QJsonObject{{"min_matches", 3}, {"min_days", 2}}},
       {"inviter_coins", 500},
       {"welcome_coins", 300},
       {"ladder", ladder},
       {"play_with", QJsonObject{{"target", 3}, {"coins", 1000}, {"count", 1}, {"state", "locked"}}},
       {"friends", friends}}));
  settle(tree);
  if (context().param("at") == QLatin1String("end")) {
    if (rt::Control* last = qobject_cast<rt::Control*>(raw->list()->child(raw->list()->child_count() - 1))) {
      // Climbs from the last row to the nearest scroll container around it, so the scene need not
      // know how the screen nests its list. The break leaves any container further out where it
      // was.
      for (rt::Node* n = last->parent(); n; n = n->parent()) {
        if (auto* scroll = qobject_cast<rt::ScrollContainer*>(n)) {
          // Not measured from the content: 100000 is simply far beyond the 1280 high picture and
          // counts on the container to stop at its own end.
          scroll->set_scroll_vertical(100000);
          break;
        }
      }
    }
    settle(tree);
  }
}

void build_acquisition(SceneTree& tree) {
  App* app = social_app(tree);
  auto screen = std::make_unique<AcquisitionScreen>();
  // Set before open(), so the code is there when the screen builds itself.
  screen->initial_code = context().param("code", "CRIADOR7");
  screen->online_check = [] { return true; };
  AcquisitionScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  const QString result = context().param("result", "Código do criador registado.");
  // An empty result sends no answer, which shows the screen with the code filled in and still
  // waiting.
  if (!result.isEmpty()) {
    raw->on_message(
        protocol::msg::make(protocol::msg::ACQUISITION_RESULT, {{"ok", true}, {protocol::field::MESSAGE, result}}));
  }
  settle(tree);
}

}  // namespace

// Entries keep a pointer to their builder, and nothing is built here. The defaults quoted in the
// texts, such as r=120 or filter=ar, are repeated from the builders' param() calls and have to be
// changed in both places.
void register_social_scenes(std::vector<SceneEntry>& out) {
  out.push_back(
      {"emoji", "one chat emoji centred on #202020 (params: id, r=120, t=-1)", QSizeF(400, 400), build_emoji});
  // The size repeats the background rectangle drawn by the builder, 960 by 400. If just one of
  // them changes, the grey no longer fits the picture. The same holds for the single emoji and for
  // the gift scenes.
  out.push_back({"emoji_sheet", "the twelve built-in emoji faces still (t = -1) and at t = 3.1", QSizeF(960, 400),
                 build_emoji_sheet});
  out.push_back({"gift", "one gift centred on #202020 (params: id, r=120)", QSizeF(400, 400), build_gift});
  out.push_back({"gifts", "the eight built-in gifts and the loading mark", QSizeF(900, 260), build_gifts});
  const QSizeF phone(720, 1280);
  out.push_back(
      {"gift_picker", "the gift picker for \"Marta\" over a screen (params: balance=120)", phone, build_gift_picker});
  out.push_back({"country_picker", "the country picker with Portugal marked (params: search=, current=PT)", phone,
                 build_country_picker});
  out.push_back({"public_id",
                 "the own id row, a country button, and another player's copy and friend buttons (sent and not)", phone,
                 build_public_id});
  out.push_back({"social_list",
                 "the friends screen: two requests, five friends playing, online and offline, filtered by \"ar\" "
                 "(params: filter=ar, referrals=1 for the referral button)",
                 phone, build_social_list});
  out.push_back({"profile_dialog", "the profile dialog of a friend over the friends screen: found, already a friend",
                 phone, build_profile_dialog});
  out.push_back({"invite_screen",
                 "the invite screen: 7 qualified, ladder 3 / 5 / 10 with one claimed and one ready with its inbox "
                 "entry (params: at=end for the invitees)",
                 phone, build_invite_screen});
  out.push_back({"acquisition",
                 "the creator-code screen with a code typed and the server's answer (params: code=CRIADOR7, result=, "
                 "referrals=1 for the own code)",
                 phone, build_acquisition});
}

}  // namespace zbk::gallery
