/*
 * Runs the invite and acquisition screens, and the friends screen's button to the former, inside a
 * whole App whose network, clipboard and link opener are fakes. A fixture test builds the app with
 * begin, directly or through an open_ helper, hands replies in with server, runs a frame so the
 * screen redraws, then reads labels, sent messages, opened links and analytics. The row helpers
 * read through the invite pointer, so open_invite has to come first. The screens' static text
 * rules are checked apart, without an app.
 */
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "runtime/base_button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/launch_manager.h"
#include "support/fake_clipboard.h"
#include "support/fake_remote_content.h"
#include "ui/screens/referral/acquisition_screen.h"
#include "ui/screens/referral/invite_screen.h"
#include "ui/screens/social/social_screen.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

using ui::UIKit;

// The number at is both the target in the progress text and the end of the row's id: a step at 10
// with 7 friends qualified reads "7 / 10" in the row invite:10.
QJsonObject ladder_row(int at, const QJsonObject& reward, const QString& state) {
  return {{"at", at}, {"reward", reward}, {"state", state}};
}

// The fields go in after the type and insert replaces an existing key, so a field named type would
// displace referral_status.
QJsonObject status_msg(const QJsonObject& fields) {
  QJsonObject m{{"type", "referral_status"}};
  for (auto it = fields.begin(); it != fields.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

// A label under `root` reading `text`, or null.
rt::Label* label_of(rt::Node* root, const QString& text) {
  // Depth first, a label before whatever lies under it, so the first match in tree order wins. The
  // root's own text is not compared.
  for (rt::Node* c : root->children()) {
    // A rebuilt list can still hold its old rows until they are freed; counting them would find
    // texts that are already gone from the screen.
    if (c->is_queued_for_deletion()) continue;
    if (auto* l = qobject_cast<rt::Label*>(c); l && l->text() == text) return l;
    if (rt::Label* found = label_of(c, text)) return found;
  }
  return nullptr;
}

// Visibility is not looked at, so comparing the result with a one-entry list proves that no other
// label, shown or hidden, is left under the root.
QStringList texts_under(rt::Node* root) {
  QStringList out;
  for (rt::Node* c : root->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (auto* l = qobject_cast<rt::Label*>(c)) out << l->text();
    out << texts_under(c);
  }
  return out;
}

class ReferralTest : public OnlineFixture {
 protected:
  void TearDown() override {
    // RewardClaim is reached through static calls, so what is installed in it lasts beyond one
    // test. The ladder test installs plain pointers to this fixture's connection, settings and
    // catalog; an empty set replaces them before the base class tears its own parts down.
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    OnlineFixture::TearDown();
  }
  // Hides the base's function of the same name: begin calls this one, which is how the app comes
  // to read its content and inbox from catalog.
  AppOptions options() {
    AppOptions o = OnlineFixture::options();
    o.screens.content = &catalog;
    return o;
  }
  void begin(bool online = true) {
    // The tree takes ownership; app is a plain pointer that must not be deleted here.
    app = tree.root()->add_child(std::make_unique<App>(options()));
    frame();
    if (online) go_online();
  }
  InviteScreen* open_invite(bool online = true) {
    begin(online);
    app->open_screen("invite");
    frame();
    // The cast gives null when another screen is on top, so the tests assert on the pointer before
    // using it.
    invite = qobject_cast<InviteScreen*>(app->top_screen());
    return invite;
  }
  // The fields reach the screen as its opening data, such as initial_code for the text box.
  AcquisitionScreen* open_acquisition(const QJsonObject& fields = {}, bool online = true) {
    begin(online);
    app->open_screen("acquisition", fields);
    frame();
    acquisition = qobject_cast<AcquisitionScreen*>(app->top_screen());
    return acquisition;
  }
  // The reward row of that id.
  rt::Control* row(const QString& reward_id) const {
    // Needs open_invite first. Gives null when the list has no row of that id.
    return qobject_cast<rt::Control*>(invite->list()->find_child("RewardRow_" + reward_id));
  }
  QString progress_of(const QString& reward_id) const {
    // The row itself must exist; an absent Progress label gives an empty text, which then fails
    // the comparison.
    auto* l = qobject_cast<rt::Label*>(row(reward_id)->find_child("Progress"));
    return l ? l->text() : QString();
  }
  QColor color_of(const rt::Label* l) const { return l->theme_color(QStringLiteral("font_color")); }

  // options hands out its address. Replacing catalog.inbox decides which rewards have an entry to
  // claim, but announces nothing by itself.
  testing::FakeRemoteContent catalog;
  testing::FakeClipboard clip;
  InviteScreen* invite = nullptr;
  AcquisitionScreen* acquisition = nullptr;
};

TEST(ReferralRules, RewardTextsAndProgress) {
  testing::FakeRemoteContent content;
  content.add({{"id", "frame_gold"}, {"category", "PROFILE_FRAME"}, {"name", QJsonObject{{"pt", "Moldura dourada"}}}});
  struct Case {
    QJsonObject reward;
    const char* text;
  };
  // Parts are joined with " + " in the order coins, gems, items. A zero amount adds no part, and a
  // reward left with no parts reads "Em breve". An id the catalogue lacks still counts, as "um
  // item".
  const Case cases[] = {
      {{{"coins", 0}, {"gems", 0}, {"item_ids", QJsonArray{}}}, "Em breve"},
      {{}, "Em breve"},
      {{{"gems", 20}, {"item_ids", QJsonArray{"not_in_catalogue"}}}, "20 gemas + um item"},
      {{{"coins", 1000}}, "1000 moedas"},
      {{{"coins", 500}, {"gems", 5}, {"item_ids", QJsonArray{"frame_gold"}}}, "500 moedas + 5 gemas + Moldura dourada"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InviteScreen::reward_text(c.reward, &content), QString::fromUtf8(c.text)) << c.text;
  // Without a catalogue even a known item falls back to the generic words.
  EXPECT_EQ(InviteScreen::reward_text({{"item_ids", QJsonArray{"frame_gold"}}}, nullptr), "um item");
  // The count is capped at the target: 7 against 3 gives 3, while 7 against 10 stays 7.
  EXPECT_EQ(InviteScreen::progress_text(7, 3), "3 / 3");
  EXPECT_EQ(InviteScreen::progress_text(7, 10), "7 / 10");
  EXPECT_EQ(InviteScreen::state_text("review"), "Em revisão");
  EXPECT_EQ(InviteScreen::state_text("banned"), "banned") << "a state outside the table shows as sent";
  EXPECT_EQ(AcquisitionScreen::code_to_send(" abcd12 "), "ABCD12");
}

TEST_F(ReferralTest, AnInactiveProgrammeShowsOnlyItsTextEvenWithACode) {
  open_invite();
  ASSERT_TRUE(invite);
  ASSERT_EQ(sent_of("referral_status").size(), 1);
  // QJsonObject returns its keys sorted, so this comparison does not depend on the order in which
  // they were set.
  EXPECT_EQ(sent_of("referral_status")[0].keys(), QStringList({"seq", "type"})) << "no other key";
  // The code and link are filled in on purpose: enabled being false has to win over them.
  server(status_msg({{"enabled", false}, {"code", "PABCDEF123456"}, {"link", "https://x.example/c/PABCDEF123456"}}));
  frame();
  EXPECT_EQ(texts_under(invite->list()), QStringList({InviteScreen::INACTIVE_TEXT}));
  EXPECT_FALSE(find_control_by_text(invite, "COPIAR LINK"));
}

TEST_F(ReferralTest, TheLadderShowsProgressStatesAndAClaimButtonOnlyWithItsInboxEntry) {
  open_invite();
  ASSERT_TRUE(invite);
  // The last step is ready although only 7 of 10 have qualified, which shows that the state comes
  // from the message and is not worked out from the count.
  const QJsonArray ladder{ladder_row(3, {{"gems", 20}}, "claimed"), ladder_row(5, {{"gems", 0}}, "ready"),
                          ladder_row(10, {{"gems", 50}}, "ready")};
  const QJsonArray friends{QJsonObject{{"name", "Ana"}, {"state", "qualified"}},
                           QJsonObject{{"name", "Rui"}, {"state", "review"}}};
  // Set before the status arrives, because the rows built from that message look for their entries
  // here.
  catalog.inbox = QJsonArray{QJsonObject{{"id", "invite:5"}, {"kind", "INVITE"}}};
  server(status_msg({{"enabled", true},
                     {"code", "PABCDEF123456"},
                     {"qualified", 7},
                     {"ladder", ladder},
                     {"play_with", QJsonObject{{"target", 3}, {"coins", 1000}, {"count", 5}, {"state", "locked"}}},
                     {"friends", friends}}));
  frame();
  EXPECT_EQ(progress_of("invite:3"), "3 / 3");
  EXPECT_EQ(progress_of("invite:5"), "5 / 5");
  EXPECT_EQ(progress_of("invite:10"), "7 / 10");
  // This row has a count of its own: 5 against a target of 3, capped to 3. The 7 qualified friends
  // play no part in it.
  EXPECT_EQ(progress_of("invite_play:3"), "3 / 3");
  EXPECT_TRUE(label_of(row("invite:3"), InviteScreen::CLAIMED_TEXT));
  // The reward is 0 gems, so its text is the one for an empty reward, although the step is ready
  // and can be claimed.
  EXPECT_TRUE(label_of(row("invite:5"), "🎁 Em breve"));
  EXPECT_TRUE(find_control_by_text(row("invite:5"), "RECOLHER")) << "its entry is in the inbox";
  EXPECT_FALSE(find_control_by_text(row("invite:10"), "RECOLHER")) << "ready, but its entry has not arrived";
  // The count has passed the target, but the state is locked and the inbox holds no entry for it.
  EXPECT_FALSE(find_control_by_text(row("invite_play:3"), "RECOLHER"));
  // The button is the reward claim's: it asks the server for that entry.
  ui::RewardClaimServices rs;
  // The services must be in place before the button is pressed, since the claim goes out over this
  // connection.
  rs.connection = net.get();
  rs.settings = settings.get();
  rs.content = &catalog;
  ui::RewardClaim::install(rs);
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(row("invite:5"), "RECOLHER"))->pressed();
  frame();
  ASSERT_EQ(sent_of("claim_reward").size(), 1);
  EXPECT_EQ(sent_of("claim_reward")[0].value("id").toString(), "invite:5");
  EXPECT_TRUE(shows_text(invite, QString::fromUtf8(InviteScreen::CODE_PREFIX) + "PABCDEF123456"));
  EXPECT_TRUE(shows_text(invite, "OS TEUS CONVIDADOS (2)"));
  EXPECT_EQ(color_of(label_of(invite->list(), "Em revisão")), UIKit::MUTED);
  EXPECT_EQ(color_of(label_of(invite->list(), "Qualificado ✓")), UIKit::GREEN);
  // Every inventory change asks again; the answer rebuilds the rows.
  catalog.inbox = QJsonArray{QJsonObject{{"id", "invite:5"}}, QJsonObject{{"id", "invite:10"}}};
  // Sent by hand, since the new inbox was only assigned to a field of the fake.
  emit catalog.inventory_changed();
  frame();
  // One request from opening the screen and one from the inventory change.
  EXPECT_EQ(sent_of("referral_status").size(), 2);
  // The same ladder, but without friends: the invite:10 button can only come from the new inbox
  // entry, and the earlier two friends must not linger.
  server(status_msg({{"enabled", true}, {"qualified", 7}, {"ladder", ladder}}));
  frame();
  EXPECT_TRUE(find_control_by_text(row("invite:10"), "RECOLHER"));
  EXPECT_TRUE(shows_text(invite, InviteScreen::NO_FRIENDS_TEXT));
}

TEST_F(ReferralTest, OfflineTheLoadingLineSaysSoAndNothingIsSent) {
  open_invite(false);
  ASSERT_TRUE(invite);
  ASSERT_TRUE(invite->loading_line());
  EXPECT_EQ(invite->loading_line()->text(), InviteScreen::OFFLINE_TEXT);
  // Comes after the screen is open, so the line has to change in place and the request has to
  // follow the connection, not the building of the screen.
  go_online();
  frame();
  EXPECT_EQ(invite->loading_line()->text(), InviteScreen::LOADING_TEXT);
  EXPECT_EQ(sent_of("referral_status").size(), 1) << "asked when the connection came";
}

TEST_F(ReferralTest, SharingOpensOnlyAnHttpsLinkWithTheTextAsOneComponentAndCopyingToasts) {
  open_invite();
  ASSERT_TRUE(invite);
  // Left unescaped in a query, the & would start a second item and the # would cut off the rest as
  // a fragment.
  const QString link = "https://jogo.example/c/PAB&x=1#y";
  server(status_msg({{"enabled", true}, {"code", "PAB"}, {"link", link}}));
  frame();
  config->apply_override_set({{"share.whatsapp_url", "https://share.example/send"}}, "2", "test", "test");
  invite->share_whatsapp();
  ASSERT_EQ(opener.opened.size(), 1);
  const QUrl url(opener.opened[0]);
  EXPECT_EQ(url.host(), "share.example");
  EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded),
            QString::fromUtf8(InviteScreen::SHARE_TEXT) + "\n" + link);
  EXPECT_EQ(QUrlQuery(url).queryItems().size(), 1) << "the link's & stays inside the text";
  // The screen stays open across this change, so the address has to be read at the moment of
  // sharing.
  config->apply_override_set({{"share.whatsapp_url", "http://share.example/send"}}, "3", "test", "test");
  invite->share_whatsapp();
  EXPECT_EQ(opener.opened.size(), 1) << "a plain http address is not opened";
  invite->copy_link();
  EXPECT_EQ(clip.text, link);
  EXPECT_TRUE(toasts().contains("Link copiado"));
  const QJsonObject whatsapp{{"source", "player_referral"}, {"channel", "whatsapp"}};
  const QJsonObject copy{{"source", "player_referral"}, {"channel", "copy"}};
  // Two shares and one copy; the share whose http address was not opened is counted too. Names and
  // props_of are read by the same index, so the first and last entries are the https share and the
  // copy.
  ASSERT_EQ(analytics.names.count("invite_sent"), 3);
  EXPECT_EQ(analytics.props_of[analytics.names.indexOf("invite_sent")], whatsapp);
  EXPECT_EQ(analytics.props_of[analytics.names.lastIndexOf("invite_sent")], copy);
}

TEST_F(ReferralTest, TheCodeIsSentTrimmedInCapitalsAndEveryResultIsShown) {
  open_acquisition({{"initial_code", "CRIADOR7"}});
  ASSERT_TRUE(acquisition);
  EXPECT_EQ(acquisition->code_field()->text(), "CRIADOR7");
  EXPECT_EQ(acquisition->help_label()->get_meta("visual_identity").toString(), "Label:code_help");
  acquisition->code_field()->set_text(" abcd12 ");
  ASSERT_TRUE(press("VALIDAR CÓDIGO"));
  ASSERT_EQ(sent_of("acquisition_code").size(), 1);
  EXPECT_EQ(sent_of("acquisition_code")[0].value("code").toString(), "ABCD12");
  server({{"type", "acquisition_result"}, {"ok", false}, {"message", "Código inválido."}});
  frame();
  EXPECT_EQ(acquisition->result_line()->text(), "Código inválido.");
  // The answer to the code the client sent by itself shows too.
  server({{"type", "acquisition_result"}, {"ok", true}, {"message", "Convite registado."}});
  frame();
  EXPECT_EQ(acquisition->result_line()->text(), "Convite registado.");
  EXPECT_FALSE(acquisition->own_code_label()) << "player referrals are off";
  // A rebuild after new content carries nothing over.
  app->refresh_content_screen();
  frame();
  // The rebuild puts a new screen on top, so it is fetched again; from here on the old pointer is
  // compared but not followed.
  auto* fresh = qobject_cast<AcquisitionScreen*>(app->top_screen());
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, acquisition);
  // Neither the opening CRIADOR7 nor the typed text survives.
  EXPECT_EQ(fresh->code_field()->text(), "");
}

TEST_F(ReferralTest, OfflineValidatingSendsNothingAndSaysWhy) {
  open_acquisition({}, false);
  ASSERT_TRUE(acquisition);
  acquisition->code_field()->set_text("abcd");
  acquisition->validate();
  EXPECT_EQ(acquisition->result_line()->text(), AcquisitionScreen::OFFLINE_TEXT);
  // With no line ever written the first test is already true and sent_of is not called.
  EXPECT_TRUE(sockets.lines.empty() || sent_of("acquisition_code").isEmpty());
}

TEST_F(ReferralTest, WithReferralsTheOwnCodeIsSharedWithTheDownloadLink) {
  // Set before the screen is built, which is when it decides whether to make the own code label.
  config->apply_override_set(
      {{SocialScreen::REFERRALS_KEY, true}, {"share.whatsapp_url", "https://share.example/send"}}, "2", "test", "test");
  begin();
  auto screen = std::make_unique<AcquisitionScreen>();
  // Kept because open takes over the unique_ptr.
  AcquisitionScreen* raw = screen.get();
  app->open(std::move(screen));
  frame();
  ASSERT_TRUE(raw->own_code_label());
  raw->share();
  ASSERT_EQ(opener.opened.size(), 1);
  const QString text = QUrlQuery(QUrl(opener.opened[0])).queryItemValue("text", QUrl::FullyDecoded);
  // Only the two ends of the text are compared; the code between them is left unchecked.
  EXPECT_TRUE(text.startsWith(QString::fromUtf8(AcquisitionScreen::SHARE_TEXT))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QString::fromLatin1(AcquisitionScreen::APK_PATH))) << text.toStdString();
  // Unlike the invite screen's event, this one has no channel key.
  EXPECT_EQ(analytics.props_of[analytics.names.indexOf("invite_sent")], QJsonObject({{"source", "player_referral"}}));
}

TEST_F(ReferralTest, TheFriendsScreenOpensTheInviteScreenOnlyWithReferralsOn) {
  begin();
  app->open_screen("social");
  frame();
  EXPECT_FALSE(find_control_by_text(app->top_screen(), SocialScreen::REFERRAL_BUTTON));
  config->apply_override_set({{SocialScreen::REFERRALS_KEY, true}}, "2", "test", "test");
  // The screen is left and opened anew, so the button is looked for on one built with the setting
  // on.
  app->back();
  app->open_screen("social");
  frame();
  ASSERT_TRUE(press(SocialScreen::REFERRAL_BUTTON));
  frame();
  EXPECT_TRUE(qobject_cast<InviteScreen*>(app->top_screen()));
}

}  // namespace
}  // namespace zbk::test
