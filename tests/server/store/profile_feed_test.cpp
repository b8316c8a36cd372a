// The store's feed of changed profiles, as a reader that keeps an index sees
// it: each changed id once while it waits, the oldest first, again after it was
// taken and changed anew; a reader that takes a few at a time while changes keep
// coming misses none and never holds one twice.
#include "server/store/profile_feed.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace zbk::test {
namespace {

using server::ProfileFeed;

QStringList take_all(ProfileFeed::Reader& r) {
  QStringList out;
  QString id;
  while (r.take(&id)) out.append(id);
  return out;
}

TEST(ProfileFeedReader, EachWaitingIdOnceOldestFirstAndAgainAfterItWasTaken) {
  ProfileFeed feed;
  ProfileFeed::Reader r(&feed);
  EXPECT_TRUE(r.empty());
  for (const char* id : {"b", "a", "b", "c", "a"}) feed.changed(id);
  EXPECT_FALSE(r.empty());
  EXPECT_EQ(take_all(r), (QStringList{"b", "a", "c"}));
  EXPECT_TRUE(r.empty());
  // Taken halfway: the one taken comes back once changed again, after those still waiting.
  for (const char* id : {"x", "y", "z"}) feed.changed(id);
  QString id;
  ASSERT_TRUE(r.take(&id));
  EXPECT_EQ(id, "x");
  feed.changed("x");
  feed.changed("y");
  EXPECT_EQ(take_all(r), (QStringList{"y", "z", "x"}));
  // A reader made later hears only what changed after it.
  auto late = std::make_unique<ProfileFeed::Reader>(&feed);
  feed.changed("n");
  EXPECT_EQ(take_all(*late), QStringList{"n"});
  EXPECT_EQ(take_all(r), QStringList{"n"});
}

TEST(ProfileFeedReader, AReaderBehindTheChangesMissesNoneAndHoldsNoneTwice) {
  ProfileFeed feed;
  ProfileFeed::Reader r(&feed);
  r.reserve(64);
  // Each round marks 7 ids of 5,000 (many already waiting) and takes 5: the reader never catches up
  // until the end, and what it holds is always exactly the ids marked and not taken since.
  QSet<QString> waiting;
  int next = 0;
  for (int round = 0; round < 4000; ++round) {
    for (int k = 0; k < 7; ++k) {
      const QString id = QString::number((next++ * 7919) % 5000);
      feed.changed(id);
      waiting.insert(id);
    }
    for (int k = 0; k < 5; ++k) {
      QString id;
      ASSERT_TRUE(r.take(&id)) << round;
      ASSERT_TRUE(waiting.remove(id)) << "taken twice or never marked: " << id.toStdString();
    }
  }
  const QStringList rest = take_all(r);
  EXPECT_EQ(rest.size(), waiting.size());
  for (const QString& id : rest) EXPECT_TRUE(waiting.remove(id)) << id.toStdString();
  EXPECT_TRUE(waiting.isEmpty());
  EXPECT_TRUE(r.empty());
}

}  // namespace
}  // namespace zbk::test
