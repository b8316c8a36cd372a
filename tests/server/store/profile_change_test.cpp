// Taking back one request's change from a profile that moved on meanwhile:
// amounts come off by what the request moved, values go back only while
// still the request's own, and nothing another change brought is lost.
#include "server/store/profile_change.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

using zbk::server::ProfileChange;

namespace {

using Edit = std::function<void(QJsonObject&)>;

// Reading a nested object out of QJsonObject gives a copy, so the changed copy has to be inserted
// again. A missing key reads as an empty object, which lets this create the outer entry as well.
void put(QJsonObject& p, const QString& key, const QString& sub, const QJsonValue& v) {
  QJsonObject o = p.value(key).toObject();
  o.insert(sub, v);
  p.insert(key, o);
}

// Removing the last entry leaves an empty object under the key, not a missing key.
void drop(QJsonObject& p, const QString& key, const QString& sub) {
  QJsonObject o = p.value(key).toObject();
  o.remove(sub);
  p.insert(key, o);
}

TEST(ProfileChange, TakesBackTheRequestAndKeepsWhatCameMeanwhile) {
  const QJsonObject start{{"coins", 500},
                          {"gems", 4},
                          {"tutorial", "pending"},
                          {"economy_transactions", QJsonObject{{"old", QJsonObject{{"delta", 1}}}}},
                          {"reward_inbox", QJsonObject{{"event:e", QJsonObject{{"reward", 20}}}}},
                          {"progression", QJsonObject{{"total_xp", 100}, {"level", 2}}}};
  // The two edits run one after the other on the same profile, the request first.
  struct Case {
    const char* what;
    Edit request;
    Edit meanwhile;
    QJsonObject expected;  // `start` with `meanwhile` alone
  };
  const QJsonObject row{{"delta", -300}};
  const Case cases[] = {
      {"a price, while a settlement paid and wrote its row",
       [&](QJsonObject& p) {
         // The request moves coins by -300 (500 to 200) and the settlement then makes them 277;
         // giving back 300 yields 577, not the old 500.
         p.insert("coins", 200);
         put(p, "economy_transactions", "purchase:dice", row);
       },
       [](QJsonObject& p) {
         p.insert("coins", p.value("coins").toInteger() + 77);
         put(p, "economy_transactions", "match:m1", QJsonObject{{"delta", 77}});
       },
       [&] {
         QJsonObject p = start;
         p.insert("coins", 577);
         put(p, "economy_transactions", "match:m1", QJsonObject{{"delta", 77}});
         return p;
       }()},
      {"an inventory the request made, while another item came",
       [](QJsonObject& p) {
         // The starting profile has no inventory, so the request creates the object too. Taking
         // back may remove only the dice, since the hat now lives in the same object; in the next
         // case nothing else is left and the whole key must go.
         put(p, "inventory", "dice", QJsonObject{{"serial_number", 3}});
       },
       [](QJsonObject& p) {
         put(p, "inventory", "hat", QJsonObject{{"source", "season"}});
       },
       [&] {
         QJsonObject p = start;
         put(p, "inventory", "hat", QJsonObject{{"source", "season"}});
         return p;
       }()},
      {"an inventory the request made, and nothing else in it", [](QJsonObject& p) { put(p, "inventory", "dice", 1); },
       [](QJsonObject&) {}, start},
      {"a claim's inbox entry and experience, while more experience came",
       [](QJsonObject& p) {
         // Three kinds of change in one request: the removed entry returns, gems drop from 7 to 4,
         // and experience loses only the 40 gained, so 100 + 40 + 5 ends at 105.
         drop(p, "reward_inbox", "event:e");
         put(p, "progression", "total_xp", 140);
         p.insert("gems", 7);
       },
       [](QJsonObject& p) {
         put(p, "progression", "total_xp", p["progression"].toObject()["total_xp"].toInteger() + 5);
       },
       [&] {
         QJsonObject p = start;
         put(p, "progression", "total_xp", 105);
         return p;
       }()},
      {"a removed entry whose key was taken meanwhile stays as the other left it",
       [](QJsonObject& p) { drop(p, "reward_inbox", "event:e"); },
       [](QJsonObject& p) {
         // The request removed the entry with reward 20, but the key is occupied again, so
         // restoring the old entry would overwrite the newer reward of 99.
         put(p, "reward_inbox", "event:e", QJsonObject{{"reward", 99}});
       },
       [&] {
         QJsonObject p = start;
         put(p, "reward_inbox", "event:e", QJsonObject{{"reward", 99}});
         return p;
       }()},
      {"a value changed again meanwhile is left alone", [](QJsonObject& p) { p.insert("tutorial", "done"); },
       [](QJsonObject& p) { p.insert("tutorial", "skipped"); },
       [&] {
         QJsonObject p = start;
         p.insert("tutorial", "skipped");
         return p;
       }()},
      {"gems spent meanwhile leave the balance at zero, not below", [](QJsonObject& p) { p.insert("gems", 10); },
       [](QJsonObject& p) { p.insert("gems", 1); },
       [&] {
         QJsonObject p = start;
         // The request added 6 gems (4 to 10) and only 1 is left; 1 - 6 would be -5, so the result
         // stops at 0.
         p.insert("gems", 0);
         return p;
       }()},
  };
  for (const Case& c : cases) {
    QJsonObject p = start;
    c.request(p);
    // The change must be computed before the other edit runs, or that edit would count as part of
    // the request and be undone with it.
    const ProfileChange change = ProfileChange::between(start, p);
    EXPECT_FALSE(change.empty()) << c.what;
    c.meanwhile(p);
    change.take_back(p);
    EXPECT_EQ(p, c.expected) << c.what;
  }
}

TEST(ProfileChange, BalancesBeyondWhatADoubleHoldsComeBackExactly) {
  // Near 9e18 neighbouring doubles lie 1024 apart, so a detour through double would lose the
  // differences of 300 and 1 used here.
  const qint64 big = 9000000000000000000LL - 7;
  const QJsonObject start{{"coins", big}};
  QJsonObject p{{"coins", big - 300}};
  const ProfileChange change = ProfileChange::between(start, p);
  p.insert("coins", big - 299);
  change.take_back(p);
  // The request took 300 and one coin came in afterwards: big - 299 + 300 is big + 1.
  EXPECT_EQ(p.value("coins").toInteger(), big + 1);
}

TEST(ProfileChange, NothingChangedTakesNothingBack) {
  const QJsonObject start{{"coins", 5}, {"inventory", QJsonObject{{"dice", 1}}}};
  const ProfileChange change = ProfileChange::between(start, start);
  EXPECT_TRUE(change.empty());
  // This profile differs from the start in both coins and inventory, yet an empty change must
  // neither reset the 9 nor bring the dice back.
  QJsonObject later{{"coins", 9}};
  change.take_back(later);
  EXPECT_EQ(later, QJsonObject({{"coins", 9}}));
}

}  // namespace
