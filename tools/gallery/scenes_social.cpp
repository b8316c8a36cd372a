// Scenes of the chat emoji and gifts: one face centred on dark grey for a
// close look, and every built-in face still and mid-blink on one sheet, so a
// person can check each against what it should depict. Then the shared
// social pieces: the gift picker, the country picker, and a profile-like
// screen with the own id row, a copy button, a friend button and a country
// button.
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
#include "runtime/canvas.h"
#include "runtime/line_edit.h"
#include "runtime/node_2d.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::EmojiArt;
using ui::GiftArt;
using ui::UIKit;

class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Sketch&, Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(*this, c); }

 private:
  std::function<void(Sketch&, Canvas&)> _fn;
};

const QColor GREY(0x20, 0x20, 0x20);

void build_emoji(SceneTree& tree) {
  const QString id = context().param("id", "laugh");
  const double r = context().param("r", "120").toDouble();
  const double t = context().param("t", "-1").toDouble();
  tree.root()->add_child(std::make_unique<Sketch>([=](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 400, 400), GREY);
    EmojiArt::draw(self, c, id, QPointF(200, 200), r, t);
  }));
}

void build_emoji_sheet(SceneTree& tree) {
  tree.root()->add_child(std::make_unique<Sketch>([](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 960, 400), GREY);
    int i = 0;
    for (const char* e : ChatCatalog::EMOJIS) {
      const double x = 40 + i * 80;
      const QString id = QString::fromLatin1(e);
      EmojiArt::draw(self, c, id, QPointF(x, 90), 30, -1);
      EmojiArt::draw(self, c, id, QPointF(x, 250), 30, 3.1);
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
      const double x = 50 + i * 100;
      const QString id = QString::fromLatin1(g.id);
      GiftArt::draw(self, c, id, QPointF(x, 110), 40);
      const double w = Canvas::string_size(QFont(), id, 12).width();
      c.draw_string(QFont(), QPointF(x - w / 2, 200), id, HAlign::LEFT, -1, 12, QColor(0xb8, 0xc0, 0xd8));
      ++i;
    }
    GiftArt::_loading(self, c, QPointF(850, 110), 40);
    c.draw_string(QFont(), QPointF(820, 200), "loading", HAlign::LEFT, -1, 12, QColor(0xb8, 0xc0, 0xd8));
  }));
}

class SampleScreen : public ui::Screen {
 public:
  QString kind() const override { return QStringLiteral("SampleScreen"); }
};

SampleScreen* build_profile_like(SceneTree& tree) {
  auto* screen = tree.root()->add_child(std::make_unique<SampleScreen>());
  screen->build_frame(QStringLiteral("PERFIL"));
  return screen;
}

// Half a second: a dialog's opening is over.
void settle(SceneTree& tree) {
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
  rt::Control* dim = ui::CountryPicker::open(screen, context().param("current", "PT"), nullptr);
  settle(tree);
  const QString search = context().param("search");
  if (!search.isEmpty()) {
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
  name->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  row->add_child(std::move(name));
  row->add_child(ui::PublicId::copy_button(QStringLiteral("48213377"), nullptr));
  row->add_child(ui::FriendButton::make(QStringLiteral("48213377"), nullptr));
  auto sent = ui::FriendButton::make(QStringLiteral("48213378"), nullptr);
  ui::FriendButton::mark_sent(sent.get());
  row->add_child(std::move(sent));
  screen->body->add_child(std::move(row));
  settle(tree);
}

}  // namespace

void register_social_scenes(std::vector<SceneEntry>& out) {
  out.push_back(
      {"emoji", "one chat emoji centred on #202020 (params: id, r=120, t=-1)", QSizeF(400, 400), build_emoji});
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
}

}  // namespace zbk::gallery
