// The hello, and what the connection does with what the server says.
#include <gtest/gtest.h>

#include "core/capabilities.h"
#include "net/net_fixture.h"
#include "services/app_version.h"

namespace zbk::test {
namespace {

using S = NetworkManager;

class Messages : public NetFixture {};

// The servers' least versions: below the tournament one a build is refused every
// tournament; below the claim one its rewards are paid out unseen, never claimed.
TEST(AppVersion, TheBuildsVersionIsNotRefusedTournamentsNorClaims) {
  for (const char* least : {"0.4.36", "0.4.66"})
    EXPECT_TRUE(Capabilities::version_at_least(app_version(), QString::fromLatin1(least)))
        << app_version().toStdString() << " < " << least;
}

TEST_F(Messages, TheHelloIdentifiesThePlayerAndCarriesTheProfileOnlyWhenNeeded) {
  struct Case {
    const char* name;
    QString player_id;
    bool pending;
    bool profile_fields;
  };
  // A missing player id or a pending profile brings the profile fields; a known player with
  // nothing pending sends the identity without them.
  const Case cases[] = {{"guest", "", false, true}, {"known", PID, false, false}, {"pending", PID, true, true}};
  for (const Case& c : cases) {
    settings->store_value("player_id", c.player_id);
    settings->store_value("token", c.player_id.isEmpty() ? "" : TOKEN);
    settings->set_value("profile_pending", c.pending);
    settings->set_value("skin_choice_avatar", true);
    // Identity and flags are stored first, because the new manager has to find them in the
    // settings.
    start(BuildInfo::release());
    // The ticket is a field of the manager that start() replaces, so it is set afterwards.
    net->social_ticket = "ticket-1";
    net->connect_to_server();
    open_line();
    const QJsonObject hello = line().sent.first();
    EXPECT_EQ(hello.value("type").toString(), "hello") << c.name;
    EXPECT_EQ(hello.value("v").toInt(), 1);
    EXPECT_EQ(hello.value("client_version").toString(), app_version());
    EXPECT_EQ(hello.value("install_id").toString(), settings->get_value("install_id").toString());
    EXPECT_EQ(hello.value("install_id").toString().size(), 32);
    EXPECT_EQ(hello.value("player_id").toString(), c.player_id) << c.name;
    EXPECT_EQ(hello.value("token").toString(), settings->get_value("token").toString()) << c.name;
    EXPECT_EQ(hello.value("social_ticket").toString(), "ticket-1");
    EXPECT_EQ(hello.value("country").toString(), settings->get_value("country").toString());
    EXPECT_EQ(hello.value("country_source").toString(), "guess");
    EXPECT_EQ(hello.value("utc_offset").toInt(), 3600);
    // The hello goes out before the connection is online, so it takes no counter value.
    EXPECT_FALSE(hello.contains("seq"));
    EXPECT_EQ(hello.contains("nickname"), c.profile_fields) << c.name;
    if (c.profile_fields) {
      EXPECT_EQ(hello.value("nickname").toString(), settings->get_value("nickname").toString());
      EXPECT_EQ(hello.value("avatar").toInt(), settings->get_value("avatar").toInt());
      // Mirrors the skin_choice_avatar setting made true above.
      EXPECT_TRUE(hello.value("avatar_choice").toBool());
      EXPECT_EQ(hello.value("skins").toObject(), nb.skins);
    }
  }
}

TEST_F(Messages, NothingSecretReachesTheLog) {
  settings->store_value("player_id", PID);
  settings->set_value("token", TOKEN);
  start(BuildInfo::release());
  net->connect_to_server();
  open_line();
  welcome();
  // The token is planted in text from the server as well, so a log line that copied the message
  // would show it.
  line().push(QJsonObject{{"type", "error"}, {"code", "client_outdated"}, {"message", TOKEN}});
  line().close(1008, "invalid session");
  tick();
  // An empty log would let the loop below pass without checking anything.
  ASSERT_FALSE(logs.isEmpty());
  for (const QString& l : logs) {
    EXPECT_TRUE(l.startsWith("NET ")) << l.toStdString();
    EXPECT_FALSE(l.contains(TOKEN)) << l.toStdString();
    EXPECT_FALSE(l.contains("hello")) << l.toStdString();
  }
}

TEST_F(Messages, AWelcomeIsAdoptedAndEmittedAfterItsNoticesAndTheCountryQuestion) {
  // The coin balance does not fit in 32 bits, so a narrower integer anywhere on the way to the
  // settings would show.
  const QJsonObject profile{{"login_providers", QJsonArray{"google"}},
                            {"country", "FR"},
                            {"country_confirmed", false},
                            {"nickname", "Rita"},
                            {"avatar", 7},
                            {"avatar_choice", true},
                            {"skins", QJsonObject{{"dice", "remote:d9"}}},
                            {"account_photos", QJsonObject{{"google", "abc"}}},
                            {"coins", qint64(1234567890123)},
                            {"gems", 42},
                            {"stats", QJsonObject{{"points", 77}, {"wins", 3}}}};
  net->connect_to_server();
  open_line();
  // One notice is a bare string, the other an object. The string is passed on with just its
  // message, while the object, which has no title, gets the default one.
  welcome(profile, QJsonArray{"Aviso simples", QJsonObject{{"message", "Segundo"}}});

  // The country question is there because country_confirmed is false. The welcome comes last, so
  // its listeners run after the notices and the question have been emitted.
  ASSERT_EQ(message_types(), (QStringList{"fair_play_notice", "fair_play_notice", "country_required", "welcome"}));
  EXPECT_EQ(messages[0], (QJsonObject{{"type", "fair_play_notice"}, {"message", "Aviso simples"}}));
  EXPECT_EQ(messages[1],
            (QJsonObject{{"type", "fair_play_notice"}, {"title", "FAIR PLAY PROTECTION"}, {"message", "Segundo"}}));
  EXPECT_EQ(messages[2], (QJsonObject{{"type", "country_required"}, {"country", "FR"}}));
  EXPECT_EQ(line().sent_types(), (QStringList{"hello", "inventory_request", "friends_list"}));

  EXPECT_EQ(net->player_id, PID);
  EXPECT_EQ(net->profile, profile);
  EXPECT_EQ(nb.adopted, (QJsonObject{{"dice", "remote:d9"}}));
  EXPECT_EQ(nb.languages, QStringList{"FR"});
  // Stored, and on disk: a new store over the same folder reads them back.
  start(BuildInfo::release());
  const Settings& s = *settings;
  EXPECT_EQ(s.get_value("player_id").toString(), PID);
  EXPECT_EQ(s.get_value("token").toString(), TOKEN);
  // True because the profile names a login provider; the profile without any, in a later test,
  // leaves it false.
  EXPECT_TRUE(s.get_value("account_linked").toBool());
  EXPECT_EQ(s.get_value("country").toString(), "FR");
  EXPECT_EQ(s.get_value("nickname").toString(), "Rita");
  EXPECT_EQ(s.get_value("avatar").toInt(), 7);
  EXPECT_TRUE(s.get_value("skin_choice_avatar").toBool());
  EXPECT_FALSE(s.get_value("profile_pending").toBool());
  EXPECT_EQ(s.get_value("account_photos").toObject(), (QJsonObject{{"google", "abc"}}));
  EXPECT_EQ(s.get_value("coins").toInteger(), 1234567890123);
  EXPECT_EQ(s.get_value("gems").toInteger(), 42);
  // The points are kept twice: as a setting of their own and in the stats block.
  EXPECT_EQ(s.get_value("competitive_points").toInteger(), 77);
  EXPECT_EQ(s.stats().competitive.points, 77);
  EXPECT_EQ(s.stats().competitive.wins, 3);
}

TEST_F(Messages, AWelcomeEmitsChangedOnceMoreAfterItsSave) {
  net->connect_to_server();
  open_line();
  int changes = 0;
  // Connected after the socket has opened, so changes made before the welcome are not counted.
  QObject::connect(settings.get(), &Settings::changed, [&] { ++changes; });
  welcome(QJsonObject{{"nickname", "Rita"}});
  EXPECT_EQ(changes, 2);  // the save's, then once more
  EXPECT_EQ(settings->get_value("nickname").toString(), "Rita");
}

TEST_F(Messages, AWelcomeKeepsWhatTheProfileLeavesOutAndIgnoresAnUnknownCountry) {
  settings->set_value("nickname", "Local");
  settings->set_value("coins", 500);
  settings->set_value("country", "PT");
  net->connect_to_server();
  open_line();
  // ZZ is not accepted, so PT stays and is also what the language call receives. With
  // country_confirmed true, no country_required message comes either.
  welcome(QJsonObject{{"country", "ZZ"}, {"country_confirmed", true}});
  EXPECT_EQ(message_types(), QStringList{"welcome"});
  EXPECT_EQ(settings->get_value("nickname").toString(), "Local");
  EXPECT_EQ(settings->get_value("coins").toInt(), 500);
  EXPECT_EQ(settings->get_value("country").toString(), "PT");
  EXPECT_FALSE(settings->get_value("account_linked").toBool());
  EXPECT_EQ(nb.languages, QStringList{"PT"});
  EXPECT_EQ(settings->stats().competitive, PlayerStats::StatBlock{});  // no stats in the profile
}

TEST_F(Messages, ClientRetiredStopsConnectingForThisVersionAcrossRestarts) {
  go_online();
  // The error and the close come together, as the server sends them.
  line().push(QJsonObject{{"type", "error"}, {"code", "client_retired"}});
  // The socket is already closed when the frame runs, yet the error must still be read and passed
  // on.
  line().close(1008, "version retired");
  tick();
  EXPECT_EQ(net->status(), S::OFFLINE);
  EXPECT_FALSE(net->want_connection);
  EXPECT_EQ(message_types().last(), "error");

  start(BuildInfo::release());
  // The retirement is stored for the version, so a restart of the same one knows it before
  // connecting.
  EXPECT_TRUE(net->version_retired());
  const int n = sockets.count();
  net->connect_to_server();
  // Far longer than the longest back-off, so a planned retry would show.
  step(60000);
  EXPECT_EQ(sockets.count(), n);
  EXPECT_EQ(net->status(), S::OFFLINE);

  start(BuildInfo::release(), "0.2.0");  // the updated app connects again
  EXPECT_FALSE(net->version_retired());
  net->connect_to_server();
  EXPECT_EQ(sockets.count(), n + 1);
}

// A close with this reason is turned into an error message for the listeners; when the server has
// already sent that error, the close adds no second one.
TEST_F(Messages, AnInvalidSessionCloseBecomesOneNotice) {
  for (const bool with_error_frame : {false, true}) {
    messages.clear();
    go_online();
    if (with_error_frame) line().push(QJsonObject{{"type", "error"}, {"code", "invalid_session"}});
    line().close(1008, "invalid session");
    tick();
    EXPECT_EQ(message_types().count("error"), 1) << with_error_frame;
    EXPECT_EQ(messages.last().value("code").toString(), "invalid_session");
    EXPECT_EQ(net->status(), S::OFFLINE);
    step(1000);  // still wanted: the retry follows
    EXPECT_EQ(net->status(), S::CONNECTING);
  }
}

// The listener disconnects from inside the signal, while the close is still being handled. After
// emitting, the handler has to notice this and stop, or it would record the metric and plan a
// retry for a connection that is no longer wanted.
TEST_F(Messages, AListenerThatSignsOutOnInvalidSessionStopsTheCloseHandling) {
  QObject::connect(net.get(), &NetworkManager::message, [this](const QJsonObject& m) {
    if (m.value("code") == "invalid_session") net->disconnect_from_server();
  });
  go_online();
  line().close(1008, "invalid session");
  tick();
  EXPECT_FALSE(nb.metric_kinds().contains("socket_closed"));
  step(60000);
  EXPECT_EQ(sockets.count(), 1);
}

// A close before the welcome, while a ticket is in use, counts as its refusal even when the server
// says nothing; the code is then social_login_invalid. With an error frame, the frame's code is
// used and the close that follows adds no second message, log line or metric.
TEST_F(Messages, ARefusedSocialTicketIsClearedOnce) {
  struct Case {
    const char* name;
    QJsonObject frame;  // what the server says before closing, if anything
  };
  const Case cases[] = {
      {"closed_silently", {}},
      {"unavailable", QJsonObject{{"type", "error"}, {"code", "social_login_unavailable"}}},
      {"invalid", QJsonObject{{"type", "error"}, {"code", "social_login_invalid"}}},
  };
  for (const Case& c : cases) {
    // Each case gets a new manager, and the lists are emptied after it starts, so the counts below
    // belong to one case.
    start(BuildInfo::release());
    logs.clear();
    messages.clear();
    nb.metrics.clear();
    net->social_ticket = "t-1";
    net->connect_to_server();
    open_line();
    if (!c.frame.isEmpty()) line().push(c.frame);
    line().close(1000);
    tick();
    // Cleared so that the retry does not offer the refused ticket again.
    EXPECT_TRUE(net->social_ticket.isEmpty()) << c.name;
    EXPECT_EQ(message_types(), QStringList{"error"}) << c.name;
    const QString code = c.frame.isEmpty() ? "social_login_invalid" : c.frame.value("code").toString();
    EXPECT_EQ(messages.first().value("code").toString(), code) << c.name;
    EXPECT_EQ(logs.count("NET social login refused (" + code + ")"), 1) << c.name;
    EXPECT_EQ(nb.metric_kinds().count("social_ticket_refused"), 1) << c.name;
  }
}

TEST_F(Messages, ASocialTicketIsSpentByTheWelcomeAndTakesTheAccountCountry) {
  settings->set_value("country", "AO");
  net->social_ticket = "t-1";
  net->connect_to_server();
  open_line();
  welcome(QJsonObject{{"country", "BR"}});
  EXPECT_TRUE(net->social_ticket.isEmpty());
  EXPECT_EQ(settings->get_value("country").toString(), "BR");
  // With the ticket spent, a close is no longer read as its refusal, so no error joins the
  // welcome.
  line().close(1000);
  tick();
  EXPECT_EQ(message_types(), QStringList{"welcome"});
}

TEST_F(Messages, ADeletedAccountResetsToANewGuestOnceOnTheNextFrame) {
  go_online();
  const QString install = settings->get_value("install_id").toString();
  line().push(QJsonObject{{"type", "account_delete_ok"}, {"ok", true}});
  // A repeated reply in the same frame must not reset twice.
  line().push(QJsonObject{{"type", "account_delete_ok"}, {"ok", true}});
  tick();
  EXPECT_EQ(net->player_id, PID);  // not yet
  const int n = sockets.count();
  // The reset runs one frame late, so the messages of the earlier frame are handled with the old
  // identity still in place.
  tick();
  EXPECT_TRUE(net->player_id.isEmpty());
  EXPECT_TRUE(net->token.isEmpty());
  EXPECT_TRUE(net->profile.isEmpty());
  // The new guest gets an install_id of its own, so the next hello does not carry the deleted
  // account's.
  EXPECT_NE(settings->get_value("install_id").toString(), install);
  EXPECT_TRUE(settings->get_value("token").toString().isEmpty());
  EXPECT_EQ(sockets.count(), n + 1);  // connecting again as a guest
  EXPECT_EQ(nb.homes, 1);
  EXPECT_EQ(nb.toasts, QStringList{QString::fromUtf8(NetworkManager::ACCOUNT_DELETED_TOAST)});

  open_line();
  EXPECT_TRUE(line().sent.first().value("player_id").toString().isEmpty());
  // This error arrives with no player id set, so no second reset follows. Two frames are run
  // because a reset would come in the second.
  line().push(QJsonObject{{"type", "error"}, {"code", "account_deleted"}});
  tick();
  tick();
  EXPECT_EQ(nb.homes, 1);  // nothing left to reset
}

TEST_F(Messages, MatchFriendsInventoryAndProfileMessages) {
  go_online();
  // The fraction shows that the stored time is cut to whole seconds: rounding would give
  // 1800000001.
  clock.set_unix(1800000000.7);
  line().push(QJsonObject{{"type", "match_start"}, {"match_id", "M7"}});
  line().push(QJsonObject{{"type", "friends_list"},
                          {"friends", QJsonArray{QJsonObject{{"player_id", "P1"}}, QJsonObject{{"player_id", "P2"}}}},
                          {"requests", QJsonArray{}}});
  // Here items has the wrong type and inbox is missing; both come out as empty values of the right
  // type, while progress passes through.
  line().push(QJsonObject{{"type", "inventory"}, {"items", QJsonArray{1}}, {"progress", QJsonObject{{"e", 1}}}});
  line().push(QJsonObject{{"type", "profile"},
                          {"profile", QJsonObject{{"coins", 9}, {"gems", 3}, {"country", "CV"}, {"nickname", "X"}}}});
  tick();
  EXPECT_EQ(net->active_match_id, "M7");
  EXPECT_EQ(settings->get_value("resume_match_id").toString(), "M7");
  EXPECT_EQ(settings->get_value("resume_match_at").toInteger(), 1800000000);
  EXPECT_EQ(net->friend_ids, (QSet<QString>{"P1", "P2"}));
  EXPECT_EQ(nb.inventory,
            (QJsonObject{{"items", QJsonObject{}}, {"progress", QJsonObject{{"e", 1}}}, {"inbox", QJsonArray{}}}));
  EXPECT_EQ(settings->get_value("coins").toInt(), 9);
  EXPECT_EQ(settings->get_value("gems").toInt(), 3);
  EXPECT_EQ(settings->get_value("country").toString(), "CV");
  EXPECT_EQ(net->profile.value("nickname").toString(), "X");
  // Index 0 is the welcome from go_online(); the rest keep the order in which they were pushed.
  EXPECT_EQ(message_types().mid(1), (QStringList{"match_start", "friends_list", "inventory", "profile"}));

  // The id is cleared in memory and in the settings, so a restart would find no match to resume.
  line().push(QJsonObject{{"type", "match_closed"}, {"match_id", "M7"}});
  tick();
  EXPECT_TRUE(net->active_match_id.isEmpty());
  EXPECT_EQ(settings->get_value("resume_match_id").toString(), "");

  // While a reward reveal shows an older balance, the counters wait for it.
  nb.held_coins = 5;
  // The server's 900 gives way to the held 5, in the stored settings too, as the restart below
  // shows.
  line().push(QJsonObject{{"type", "profile"}, {"profile", QJsonObject{{"coins", 900}}}});
  tick();
  EXPECT_EQ(settings->get_value("coins").toInt(), 5);
  start(BuildInfo::release());
  EXPECT_EQ(settings->get_value("coins").toInt(), 5);
}

TEST_F(Messages, SendProfileMarksItPendingWhileOffline) {
  // With no line to send on, the wish is kept in a setting; the next hello carries the fields and
  // the welcome clears the flag.
  net->send_profile();
  EXPECT_TRUE(settings->get_value("profile_pending").toBool());
  go_online();
  EXPECT_TRUE(line().sent.first().contains("nickname"));  // the hello carried it
  EXPECT_FALSE(settings->get_value("profile_pending").toBool());
  settings->set_value("nickname", "Nova");
  // While online the profile goes out at once as a counted message, and the flag stays false.
  net->send_profile();
  EXPECT_FALSE(settings->get_value("profile_pending").toBool());
  const QJsonObject sent = line().sent.last();
  EXPECT_EQ(sent.value("type").toString(), "profile");
  EXPECT_EQ(sent.value("nickname").toString(), "Nova");
  EXPECT_EQ(sent.value("country").toString(), settings->get_value("country").toString());
  EXPECT_EQ(sent.value("skins").toObject(), nb.skins);
  EXPECT_TRUE(sent.contains("avatar_choice"));
  EXPECT_TRUE(sent.contains("seq"));
}

}  // namespace
}  // namespace zbk::test
