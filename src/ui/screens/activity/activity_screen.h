#pragma once
// The shop and the free and rewards pages: one screen whose page is chosen by
// its activity kind. The frame is shared (header, balance line, bottom bar);
// the shop page sells catalogue items for coins, gems or money, the kits of
// the live-ops events and the store's gem packs; the free page shows the
// day's video prizes, the social links and the gift-code dialog; the
// rewards page the running events, passes and waiting rewards.
//
// The page keeps no state: every change (catalogue, inventory, store, video
// status, purchase reply) rebuilds it whole at the end of the frame, once a
// frame. The server is authoritative: a purchase is a request, and balances,
// ownership and kit counters come back by its pushes.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "ui/screens/liveops/live_ops_services.h"

namespace zbk {

class PlayStore;
class RemoteContent;
class RewardedAds;

class ActivityScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* BALANCE_FORMAT = "MOEDAS  %1    ·    GEMAS  %2";
  static constexpr const char* HINT = "Personaliza o teu jogo. Os itens mudam a aparência; os dados continuam justos.";
  static constexpr const char* GEMS_HEAD =
      "As gemas compram itens visuais e o passe. Não dão vantagem nas partidas e não se trocam por moedas.";
  static constexpr const char* STORE_NOTE = "O pagamento é feito pela Google Play, na app Android.";
  static constexpr const char* OFFER_STORE_NOTE = "Pagamento pela Google Play (app Android).";
  static constexpr const char* ALL_OWNED_TITLE = "JÁ TENS TUDO";
  static constexpr const char* ALL_OWNED_TEXT =
      "Já tens todos os itens à venda nesta categoria: estão nas tuas Coleções. Volta em breve para veres as "
      "novidades!";
  static constexpr const char* SOON_TITLE = "EM BREVE";
  static constexpr const char* SOON_TEXT =
      "Ainda não há itens à venda nesta categoria. Volta em breve para veres as novidades!";
  static constexpr const char* SOLD_OUT = "JÁ COMPRASTE";
  static constexpr const char* TO_COLLECTIONS = "VER NAS COLEÇÕES";
  static constexpr const char* CLOSE = "FECHAR";
  static constexpr int TAB_HEIGHT = 64;

  // --- Free page ---
  static constexpr const char* WATCH_HINT = "Vê até ao fim para receberes o prémio.";
  static constexpr const char* NO_PLUGIN = "Disponível na app Android.";
  static constexpr const char* VIDEOS_DOWN = "Os vídeos estão indisponíveis neste momento.";
  static constexpr const char* ALL_WATCHED = "Já viste todos os vídeos de hoje. Volta amanhã para novos prémios!";
  static constexpr const char* WATCH = "VER VÍDEO";
  static constexpr const char* LOADING = "A CARREGAR…";
  static constexpr const char* TODAY_FORMAT = "PRÉMIOS DE HOJE  ·  %1 de %2";
  static constexpr const char* INVITE = "CONVIDAR AMIGOS · GANHA PRÉMIOS";
  static constexpr const char* SOCIAL_HEAD = "AS NOSSAS REDES";
  static constexpr const char* SOCIAL_HINT =
      "Visita as nossas páginas: +%1 moedas na primeira visita a cada uma. Os códigos de presente saem lá!";
  static constexpr const char* GIFT_BUTTON = "TENS UM CÓDIGO DE PRESENTE?";
  static constexpr const char* GIFT_TITLE = "CÓDIGO DE PRESENTE";
  static constexpr const char* GIFT_TEXT =
      "Os códigos saem nas nossas redes sociais. Cada código só pode ser usado uma vez por conta.";
  static constexpr const char* GIFT_REDEEM = "RESGATAR";
  static constexpr const char* GIFT_OFFLINE = "Liga-te ao servidor para validar o código.";
  static constexpr const char* VISIT_THANKS = "Obrigado pela visita! +%1 moedas";
  // A social link: the network id sent to the server, caption and icon.
  struct Social {
    const char* network;
    const char* caption;
    const char* icon;
  };
  static constexpr Social SOCIAL[] = {
      {"tiktok", "TIKTOK", "play"},
      {"instagram", "INSTAGRAM", "star"},
      {"facebook", "FACEBOOK", "facebook"},
      {"youtube", "YOUTUBE", "play"},
      {"whatsapp", "CANAL DE WHATSAPP", "whatsapp"},
  };

  // --- Rewards page ---
  static constexpr const char* REWARDS_TITLE = "JOGA E GANHA";
  static constexpr const char* REWARDS_TEXT =
      "Cumpre os objetivos para ganhares moedas, gemas e itens. Objectivo cumprido = cartão amarelo: toca em "
      "RECOLHER.";
  static constexpr const char* LAST_WEEK = "SEMANA PASSADA";
  static constexpr const char* LAST_WEEK_FORMAT = "SEMANA PASSADA · %1 por recolher";
  static constexpr const char* MISSIONS_HINT = "Objectivos e prémios · abre para ver";
  static constexpr const char* CLAIM_ALL_FORMAT = "RECOLHER PRÉMIOS (%1)";
  static constexpr const char* SEE_MISSIONS = "VER MISSÕES";
  static constexpr const char* WATCH_LOADING = "A CARREGAR O VÍDEO…";
  static constexpr const char* ANDROID_ONLY = "Os vídeos só estão disponíveis na app Android.";
  static constexpr const char* RECEIVED = "RECOMPENSA RECEBIDA";
  static constexpr const char* SEE_EVENT = "VER EVENTO";
  static constexpr const char* NO_EVENTS = "Sem eventos ativos. Volta aqui para acompanhar as próximas recompensas.";
  static constexpr const char* UPCOMING_HEAD = "PRÓXIMOS E RESULTADOS RECENTES";
  static constexpr const char* RESULTS_PREFIX = "VER RESULTADOS ? ";
  static constexpr const char* SOON_PREFIX = "EM BREVE ? ";
  static constexpr const char* MY_ITEMS = "VER OS MEUS ITENS";

  // One shop tab: caption, `filter` value and collections category ("" for none).
  struct Tab {
    QString caption;
    QString value;
    QString category;
    bool operator==(const Tab&) const = default;
  };

  // --- Pure rules ---
  static QList<Tab> tabs(bool gem_packs, bool kits);
  // The tab the shop opens on.
  static QString start_filter(bool kits);
  static QString balance_text(int64_t coins, int64_t gems);
  // The kit's purchase limit as the server reads it: absent is 1, 0 or less none.
  static int64_t kit_limit(const QJsonObject& kit);
  static bool kit_sold_out(const QJsonObject& kit, const QJsonObject& progress);
  // The toasts of the purchase replies.
  static QString purchase_toast(bool ok, const QString& code);
  static QString bundle_toast(bool ok, const QString& code);
  // "%s GEMAS"/"%s MOEDAS" of a price.
  static QString price_text(int64_t amount, bool gems);
  // The parts drawn for one video prize {"coins", "gems", "item_id"}: the
  // catalogue item first, then coins and gems.
  static QJsonArray video_parts(const QJsonObject& prize, RemoteContent* content = nullptr);
  // Free page: the videos watched today out of `cap` prizes (0 before the
  // server told a daily cap) and each tile's state.
  static int watched_count(int cap, int remaining, int daily_cap);
  static QString tile_state(int index, int watched);
  // Rewards page: whether an inbox entry counts as last week's on the device
  // clock, under the page's filter.
  static bool last_week_entry(const QJsonObject& entry, double now, const QString& liveops_kind);

  ActivityScreen();
  ~ActivityScreen() override;
  QString kind() const override { return QStringLiteral("ActivityScreen"); }
  QString screen_key() const override { return QStringLiteral("activity"); }
  QString activity_kind() const override { return _activity_kind; }
  QJsonObject carried_fields() const override;

  // The data model.
  void set_activity_kind(const QString& kind) { _activity_kind = kind.isEmpty() ? QStringLiteral("shop") : kind; }
  QString filter = QStringLiteral("DICE_SKIN");
  QString liveops_kind;
  void take_fields(const QJsonObject& fields);

  // The store and the videos; the process-wide ones when null.
  PlayStore* store = nullptr;
  RewardedAds* ads = nullptr;
  // Where the screen reads the connection state; the connection's own when empty.
  std::function<bool()> online_check;
  // The services the kit texts and the seen map read.
  LiveOpsServices liveops;

  // The items of a category for sale, and those of them not owned.
  QJsonArray for_sale(const QString& category) const;
  QJsonArray on_sale(const QString& category) const;

  // The page, for the gallery and tests.
  rt::BoxContainer* page() const { return _page; }
  rt::Label* balance() const { return _balance; }
  rt::BoxContainer* tab_row() const { return _tabs; }
  QStringList tab_captions() const { return _tab_captions; }
  int draw_count() const { return _draws; }
  rt::Control* offer_dialog() const { return _dialog; }
  // Whether the free page's replies are taken now.
  bool takes_free_replies() const { return _free_replies; }

  void _draw_content();
  void _schedule();
  void _update_balance();
  void _offer(const QJsonObject& item, const QString& category);
  void _offer_bundle(const QJsonObject& kit);
  void _on_message(const QJsonObject& msg);
  void _on_ad_finished(bool ok, const QString& message);
  void _open_gift_dialog();
  void _visit(const QString& network, const QString& url);

 protected:
  void enter_tree() override;
  // Out of the tree, the free page's replies are no longer taken; a covered
  // screen keeps taking them.
  void exit_tree() override;

 private:
  void _build();
  void _draw_shop();
  void _draw_items(rt::BoxContainer* box);
  void _draw_kits(rt::BoxContainer* box);
  void _draw_gems(rt::BoxContainer* box);
  void _empty_box(rt::BoxContainer* box, bool all_owned);
  void _draw_free();
  void _draw_rewards();
  void _add_event_panel(rt::BoxContainer* list, const QJsonObject& event);
  void _on_free_reply(const QJsonObject& msg);
  QString _item_price_line(const QJsonObject& item) const;
  QString _kit_price_line(const QJsonObject& kit) const;
  QString _kit_footer(const QJsonObject& kit) const;
  int64_t _stored(bool gems) const;
  bool _online() const;
  bool _send(const QJsonObject& msg);
  void _toast(const QString& text, const QColor& color);
  PlayStore* _store() const;
  RewardedAds* _ads() const;
  LiveOpsServices _liveops() const;
  QJsonObject _progress() const;

  QString _activity_kind = QStringLiteral("shop");
  QPointer<rt::BoxContainer> _page;
  QPointer<rt::Label> _balance;
  QPointer<rt::BoxContainer> _tabs;
  QPointer<rt::Control> _dialog;
  QStringList _tab_captions;
  bool _refresh_pending = false;
  bool _built = false;
  bool _free_replies = false;
  int _draws = 0;
};

}  // namespace zbk
