#pragma once
// The shop and the free and rewards pages: one screen whose page is chosen by
// its activity kind. The frame is shared (header, balance line, bottom bar);
// the shop page sells catalogue items for coins, gems or money, the kits of
// the live-ops events and the store's gem packs.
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

  void _draw_content();
  void _schedule();
  void _update_balance();
  void _offer(const QJsonObject& item, const QString& category);
  void _offer_bundle(const QJsonObject& kit);
  void _on_message(const QJsonObject& msg);
  void _on_ad_finished(bool ok, const QString& message);

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _draw_shop();
  void _draw_items(rt::BoxContainer* box);
  void _draw_kits(rt::BoxContainer* box);
  void _draw_gems(rt::BoxContainer* box);
  void _empty_box(rt::BoxContainer* box, bool all_owned);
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
  int _draws = 0;
};

}  // namespace zbk
